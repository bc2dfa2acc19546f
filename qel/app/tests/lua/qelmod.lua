-- A module that makes its own global.
qelmod = { value = 7 }

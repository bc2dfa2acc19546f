-- A module that fails while it loads.
error("broken module")

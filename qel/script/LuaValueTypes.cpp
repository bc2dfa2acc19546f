// The value types in scripts: metatable tests, pushes and reads, the arithmetic the scripts see, and the
// registration of each type's metatable and global type table.
//
// Map: names and traits | engine-side operations | arithmetic | argument helpers | Color | Vector3 | Vector4 |
//      Quat | Matrix3 | Matrix4 | WideVector3 | registration
#include "qel/script/LuaValueTypes.h"

#include <cmath>
#include <cstring>

#include "qel/script/Lua.h"
#include "qel/script/LuaInteger.h"
#include "qel/string/Format.h"
#include "qel/value/String.h"

namespace qel {

// --- names and traits ------------------------------------------------------------------------------------------

namespace {

// The interned metatable names, looked up by their precomputed ids.
struct TypeNames {
    String color{"qel.Color"};
    String vector3{"qel.Vector3"};
    String vector4{"qel.Vector4"};
    String quat{"qel.Quat"};
    String matrix3{"qel.Matrix3"};
    String matrix4{"qel.Matrix4"};
    String wide{"qel.WideVector3"};
    String file{"qel.File"};
    String x{"x"};
    String y{"y"};
    String z{"z"};
    String w{"w"};
    String r{"r"};
    String g{"g"};
    String b{"b"};
    String a{"a"};
    String col0{"col0"};
    String col1{"col1"};
    String col2{"col2"};
    String col3{"col3"};
};

const TypeNames& Names() {
    static const TypeNames names;
    return names;
}

template <class T>
struct TypeTraits;
template <>
struct TypeTraits<Color> {
    static const String& Name() { return Names().color; }
    static Color Default() { return Color(); }
};
template <>
struct TypeTraits<Vector3> {
    static const String& Name() { return Names().vector3; }
    static Vector3 Default() { return Vector3(); }
};
template <>
struct TypeTraits<Vector4> {
    static const String& Name() { return Names().vector4; }
    static Vector4 Default() { return Vector4(); }
};
template <>
struct TypeTraits<Quat> {
    static const String& Name() { return Names().quat; }
    static Quat Default() { return Quat(); }
};
template <>
struct TypeTraits<Matrix3> {
    static const String& Name() { return Names().matrix3; }
    static Matrix3 Default() { return Matrix3(); }
};
template <>
struct TypeTraits<Matrix4> {
    static const String& Name() { return Names().matrix4; }
    static Matrix4 Default() { return Matrix4(); }
};
template <>
struct TypeTraits<math::WideVector3> {
    static const String& Name() { return Names().wide; }
    static math::WideVector3 Default() { return math::WideVector3(); }
};

// Whether the slot is a userdata whose metatable is the registry's entry for T. Pops what it pushed.
template <class T>
bool IsType(lua_State* state, int index) {
    if (lua_type(state, index) != LUA_TUSERDATA || lua_getmetatable(state, index) == 0) return false;
    LuaGetRegistryField(state, TypeTraits<T>::Name());
    const bool same = lua_rawequal(state, -1, -2) != 0;
    lua_pop(state, 2);
    return same;
}

// The payload copied out: the userdata's block is not aligned for T.
template <class T>
T ReadPayload(lua_State* state, int index) {
    T value;
    std::memcpy(static_cast<void*>(&value), lua_touserdata(state, index), sizeof(T));
    return value;
}

}  // namespace

// --- engine-side operations -----------------------------------------------------------------------------------------

template <class T>
bool LuaIs(lua_State* state, int index) {
    return IsType<T>(state, index);
}

template <class T>
void LuaPush(lua_State* state, const T& value) {
    std::memcpy(lua_newuserdata(state, sizeof(T)), static_cast<const void*>(&value), sizeof(T));
    LuaGetRegistryField(state, TypeTraits<T>::Name());
    lua_setmetatable(state, -2);
}

template <class T>
T LuaTo(lua_State* state, int index) {
    return IsType<T>(state, index) ? ReadPayload<T>(state, index) : TypeTraits<T>::Default();
}

template <class T>
T LuaCheck(lua_State* state, int index) {
    if (!IsType<T>(state, index)) luaL_typerror(state, index, TypeTraits<T>::Name().GetText());
    return ReadPayload<T>(state, index);
}

template <class T>
T LuaOpt(lua_State* state, int index, const T& fallback) {
    return IsType<T>(state, index) ? ReadPayload<T>(state, index) : fallback;
}

template bool LuaIs<Color>(lua_State*, int);
template bool LuaIs<Vector3>(lua_State*, int);
template bool LuaIs<Vector4>(lua_State*, int);
template bool LuaIs<Quat>(lua_State*, int);
template bool LuaIs<Matrix3>(lua_State*, int);
template bool LuaIs<Matrix4>(lua_State*, int);
template void LuaPush<Color>(lua_State*, const Color&);
template void LuaPush<Vector3>(lua_State*, const Vector3&);
template void LuaPush<Vector4>(lua_State*, const Vector4&);
template void LuaPush<Quat>(lua_State*, const Quat&);
template void LuaPush<Matrix3>(lua_State*, const Matrix3&);
template void LuaPush<Matrix4>(lua_State*, const Matrix4&);
template void LuaPush<math::WideVector3>(lua_State*, const math::WideVector3&);
template Color LuaTo<Color>(lua_State*, int);
template Vector3 LuaTo<Vector3>(lua_State*, int);
template Vector4 LuaTo<Vector4>(lua_State*, int);
template Quat LuaTo<Quat>(lua_State*, int);
template Matrix3 LuaTo<Matrix3>(lua_State*, int);
template Matrix4 LuaTo<Matrix4>(lua_State*, int);
template math::WideVector3 LuaTo<math::WideVector3>(lua_State*, int);
template Vector3 LuaCheck<Vector3>(lua_State*, int);
template Vector4 LuaCheck<Vector4>(lua_State*, int);
template Quat LuaCheck<Quat>(lua_State*, int);
template Matrix3 LuaCheck<Matrix3>(lua_State*, int);
template Matrix4 LuaCheck<Matrix4>(lua_State*, int);
template math::WideVector3 LuaCheck<math::WideVector3>(lua_State*, int);
template Vector3 LuaOpt<Vector3>(lua_State*, int, const Vector3&);
template Quat LuaOpt<Quat>(lua_State*, int, const Quat&);

// --- arithmetic -----------------------------------------------------------------------------------------------------

namespace math {
namespace {

// One Newton-Raphson step over the estimate 1/sqrt(squared), as the hardware estimate is refined.
float ReciprocalLength(float squared) {
    const float estimate = 1.0f / std::sqrt(squared);
    return 0.5f * estimate * (3.0f - squared * estimate * estimate);
}

}  // namespace

Vector3 Normalize(const Vector3& v) {
    const float r = ReciprocalLength(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vector3(v.x * r, v.y * r, v.z * r);
}

Vector4 Normalize(const Vector4& v) {
    const float r = ReciprocalLength(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
    return Vector4(v.x * r, v.y * r, v.z * r, v.w * r);
}

Quat Normalize(const Quat& q) {
    const float r = ReciprocalLength(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quat(q.x * r, q.y * r, q.z * r, q.w * r);
}

}  // namespace math

namespace {

Vector3 Add(const Vector3& a, const Vector3& b) { return Vector3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3 Sub(const Vector3& a, const Vector3& b) { return Vector3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3 Scale(const Vector3& v, float s) { return Vector3(v.x * s, v.y * s, v.z * s); }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector4 Add(const Vector4& a, const Vector4& b) { return Vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
Vector4 Sub(const Vector4& a, const Vector4& b) { return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
Vector4 Scale(const Vector4& v, float s) { return Vector4(v.x * s, v.y * s, v.z * s, v.w * s); }
float Dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Quat Scale(const Quat& q, float s) { return Quat(q.x * s, q.y * s, q.z * s, q.w * s); }
// The Hamilton product a * b.
Quat Multiply(const Quat& a, const Quat& b) {
    return Quat(a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
                a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z));
}
// v turned by q: q * (v, 0) * conjugate(q).
Vector3 Rotate(const Quat& q, const Vector3& v) {
    const Quat turned = Multiply(Multiply(q, Quat(v.x, v.y, v.z, 0.0f)), Quat(-q.x, -q.y, -q.z, q.w));
    return Vector3(turned.x, turned.y, turned.z);
}
Quat RotationAbout(float angle, const Vector3& axis) {
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    return Quat(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}
// The shortest rotation taking unit vector from onto unit vector to.
Quat RotationBetween(const Vector3& from, const Vector3& to) {
    const float cosHalfAngleTwice = std::sqrt(2.0f * (1.0f + Dot(from, to)));
    const Vector3 axis = Scale(Cross(from, to), 1.0f / cosHalfAngleTwice);
    return Quat(axis.x, axis.y, axis.z, cosHalfAngleTwice * 0.5f);
}

Matrix3 Add(const Matrix3& a, const Matrix3& b) {
    return Matrix3(Add(a.columns[0], b.columns[0]), Add(a.columns[1], b.columns[1]), Add(a.columns[2], b.columns[2]));
}
Matrix3 Sub(const Matrix3& a, const Matrix3& b) {
    return Matrix3(Sub(a.columns[0], b.columns[0]), Sub(a.columns[1], b.columns[1]), Sub(a.columns[2], b.columns[2]));
}
Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    return Matrix3(a * b.columns[0], a * b.columns[1], a * b.columns[2]);
}
Matrix3 RotationX3(float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    return Matrix3(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, c, s), Vector3(0.0f, -s, c));
}
Matrix3 RotationY3(float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    return Matrix3(Vector3(c, 0.0f, -s), Vector3(0.0f, 1.0f, 0.0f), Vector3(s, 0.0f, c));
}
Matrix3 RotationZ3(float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    return Matrix3(Vector3(c, s, 0.0f), Vector3(-s, c, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
}
// The inverse from the columns' cross products; a singular matrix gives non-finite components.
Matrix3 Inverse(const Matrix3& m) {
    const Vector3 t0 = Cross(m.columns[1], m.columns[2]);
    const Vector3 t1 = Cross(m.columns[2], m.columns[0]);
    const Vector3 t2 = Cross(m.columns[0], m.columns[1]);
    const float inverseDeterminant = 1.0f / Dot(m.columns[2], t2);
    return Matrix3(Vector3(t0.x * inverseDeterminant, t1.x * inverseDeterminant, t2.x * inverseDeterminant),
                   Vector3(t0.y * inverseDeterminant, t1.y * inverseDeterminant, t2.y * inverseDeterminant),
                   Vector3(t0.z * inverseDeterminant, t1.z * inverseDeterminant, t2.z * inverseDeterminant));
}
// The rotation of q as it stands (not normalised).
Matrix3 RotationOf(const Quat& q) {
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;
    const float xx = q.x * x2;
    const float xy = q.x * y2;
    const float xz = q.x * z2;
    const float yy = q.y * y2;
    const float yz = q.y * z2;
    const float zz = q.z * z2;
    const float wx = q.w * x2;
    const float wy = q.w * y2;
    const float wz = q.w * z2;
    return Matrix3(Vector3(1.0f - yy - zz, xy + wz, xz - wy), Vector3(xy - wz, 1.0f - xx - zz, yz + wx),
                   Vector3(xz + wy, yz - wx, 1.0f - xx - yy));
}

Vector4 Extend(const Vector3& v, float w) { return Vector4(v.x, v.y, v.z, w); }
Vector3 Shorten(const Vector4& v) { return Vector3(v.x, v.y, v.z); }
Matrix4 FromRotation(const Matrix3& rotation, const Vector3& translation) {
    return Matrix4(Extend(rotation.columns[0], 0.0f), Extend(rotation.columns[1], 0.0f),
                   Extend(rotation.columns[2], 0.0f), Extend(translation, 1.0f));
}
Matrix4 Add(const Matrix4& a, const Matrix4& b) {
    return Matrix4(Add(a.columns[0], b.columns[0]), Add(a.columns[1], b.columns[1]), Add(a.columns[2], b.columns[2]),
                   Add(a.columns[3], b.columns[3]));
}
Matrix4 Sub(const Matrix4& a, const Matrix4& b) {
    return Matrix4(Sub(a.columns[0], b.columns[0]), Sub(a.columns[1], b.columns[1]), Sub(a.columns[2], b.columns[2]),
                   Sub(a.columns[3], b.columns[3]));
}
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    return Matrix4(a * b.columns[0], a * b.columns[1], a * b.columns[2], a * b.columns[3]);
}
// Rz(angles.z) * Ry(angles.y) * Rx(angles.x).
Matrix4 RotationZYX(const Vector3& angles) {
    const float sx = std::sin(angles.x);
    const float cx = std::cos(angles.x);
    const float sy = std::sin(angles.y);
    const float cy = std::cos(angles.y);
    const float sz = std::sin(angles.z);
    const float cz = std::cos(angles.z);
    return Matrix4(Vector4(cy * cz, cy * sz, -sy, 0.0f),
                   Vector4(sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, 0.0f),
                   Vector4(cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, 0.0f),
                   Vector4(0.0f, 0.0f, 0.0f, 1.0f));
}
// The general inverse through the adjugate; a singular matrix gives non-finite components.
Matrix4 Inverse(const Matrix4& m) {
    float a[16];  // column-major: a[column * 4 + row]
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) a[column * 4 + row] = m.columns[column][row];
    }
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const float inverseDeterminant = 1.0f / (a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12]);
    Matrix4 result;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) result.columns[column][row] = inv[column * 4 + row] * inverseDeterminant;
    }
    return result;
}

// --- argument helpers -------------------------------------------------------------------------------------------------

float CheckFloat(lua_State* state, int arg) { return static_cast<float>(luaL_checknumber(state, arg)); }

int PushFloat(lua_State* state, float value) {
    lua_pushnumber(state, static_cast<lua_Number>(value));
    return 1;
}

template <class T>
int PushResult(lua_State* state, const T& value) {
    LuaPush<T>(state, value);
    return 1;
}

// The text of a value formatted into a bounded buffer (cut short rather than overrun).
template <size_t kSize, class... Arguments>
int PushText(lua_State* state, const char* format, Arguments... arguments) {
    char text[kSize];
    FormatString(text, sizeof(text), format, arguments...);
    lua_pushstring(state, text);
    return 1;
}

// Reads element i of the table at index (a missing or non-numeric element is Lua's argument error); the
// stack is restored.
float TableNumber(lua_State* state, int index, int i) {
    lua_rawgeti(state, index, i);
    const float value = CheckFloat(state, lua_gettop(state));
    lua_pop(state, 1);
    return value;
}
float TableField(lua_State* state, int index, const String& key) {
    LuaGetField(state, index, key);
    const float value = CheckFloat(state, lua_gettop(state));
    lua_pop(state, 1);
    return value;
}
// Reads count numbers from the table at index: the array form when t[1] is set, else the named fields.
void ReadTable(lua_State* state, int index, float* out, int count, const String* const* fields) {
    lua_rawgeti(state, index, 1);
    const bool arrayForm = !lua_isnil(state, -1);
    lua_pop(state, 1);
    for (int i = 0; i < count; ++i) {
        out[i] = arrayForm ? TableNumber(state, index, i + 1) : TableField(state, index, *fields[i]);
    }
}

// The script's argument count in a type table's __call (argument 1 is the type table).
int ConstructorArguments(lua_State* state) { return lua_gettop(state) - 1; }

// The four-component constructors (Color, Vector3, Vector4, Quat): components from the forms of a constructor
// call, with padding for what is not given. Returns false when a single argument is of no usable kind.
template <class T>
bool ReadComponents(lua_State* state, int componentCount, const String* const* fields, const float* padding,
                    float* out) {
    const int count = ConstructorArguments(state);
    for (int i = 0; i < 4; ++i) out[i] = padding[i];
    if (count == 0) return true;
    if (count == 1) {
        if (lua_istable(state, 2)) {
            ReadTable(state, 2, out, componentCount, fields);
            return true;
        }
        if (lua_isnumber(state, 2)) {
            const float n = CheckFloat(state, 2);
            for (int i = 0; i < 4; ++i) out[i] = n;
            return true;
        }
        if (IsType<T>(state, 2)) {
            const T copy = ReadPayload<T>(state, 2);
            std::memcpy(out, static_cast<const void*>(&copy), sizeof(float) * 4);
            return true;
        }
        return false;
    }
    const int given = count < componentCount ? count : componentCount;
    for (int i = 0; i < given; ++i) out[i] = CheckFloat(state, i + 2);
    return true;
}

// --- Color ------------------------------------------------------------------------------------------------------------

Color CheckColor(lua_State* state, int arg) {
    if (!IsType<Color>(state, arg)) luaL_typerror(state, arg, Names().color.GetText());
    return ReadPayload<Color>(state, arg);
}

int ColorCall(lua_State* state) {
    static const String* const fields[] = {&Names().r, &Names().g, &Names().b, &Names().a};
    static constexpr float padding[] = {0.0f, 0.0f, 0.0f, 0.0f};
    float c[4];
    if (!ReadComponents<Color>(state, 4, fields, padding, c)) return luaL_error(state, "cannot create Color");
    return PushResult(state, Color(c[0], c[1], c[2], c[3]));
}
int ColorGetR(lua_State* state) { return PushFloat(state, CheckColor(state, 1).r); }
int ColorGetG(lua_State* state) { return PushFloat(state, CheckColor(state, 1).g); }
int ColorGetB(lua_State* state) { return PushFloat(state, CheckColor(state, 1).b); }
int ColorGetA(lua_State* state) { return PushFloat(state, CheckColor(state, 1).a); }
int ColorAdd(lua_State* state) {
    const Color a = CheckColor(state, 1);
    const Color b = CheckColor(state, 2);
    return PushResult(state, Color(a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a));
}
int ColorSub(lua_State* state) {
    const Color a = CheckColor(state, 1);
    const Color b = CheckColor(state, 2);
    return PushResult(state, Color(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a));
}
int ColorScale(lua_State* state) {
    const Color c = CheckColor(state, 1);  // the colour comes first: 2 * c is an argument error
    const float s = CheckFloat(state, 2);
    return PushResult(state, Color(c.r * s, c.g * s, c.b * s, c.a * s));
}
int ColorToString(lua_State* state) {
    const Color c = CheckColor(state, 1);
    return PushText<512>(state, "%f %f %f %f", static_cast<double>(c.r), static_cast<double>(c.g),
                         static_cast<double>(c.b), static_cast<double>(c.a));
}

constexpr luaL_Reg kColorType[] = {{"__call", &ColorCall},   {"Add", &ColorAdd},           {"Sub", &ColorSub},
                                   {"Scale", &ColorScale},   {"ToString", &ColorToString}, {nullptr, nullptr}};
constexpr luaL_Reg kColorMethods[] = {{"GetR", &ColorGetR},  {"GetG", &ColorGetG},        {"GetB", &ColorGetB},
                                      {"GetA", &ColorGetA},  {"__add", &ColorAdd},        {"__sub", &ColorSub},
                                      {"__mul", &ColorScale}, {"__tostring", &ColorToString}, {nullptr, nullptr}};

// --- Vector3 ----------------------------------------------------------------------------------------------------------

int Vector3Call(lua_State* state) {
    static const String* const fields[] = {&Names().x, &Names().y, &Names().z, &Names().w};
    static constexpr float padding[] = {0.0f, 0.0f, 0.0f, 0.0f};
    float c[4];
    if (!ReadComponents<Vector3>(state, 3, fields, padding, c)) return luaL_error(state, "cannot create Vector3");
    return PushResult(state, Vector3(c[0], c[1], c[2]));
}
int Vector3GetX(lua_State* state) { return PushFloat(state, LuaCheck<Vector3>(state, 1).x); }
int Vector3GetY(lua_State* state) { return PushFloat(state, LuaCheck<Vector3>(state, 1).y); }
int Vector3GetZ(lua_State* state) { return PushFloat(state, LuaCheck<Vector3>(state, 1).z); }
int Vector3GetLength(lua_State* state) {
    const Vector3 v = LuaCheck<Vector3>(state, 1);
    return PushFloat(state, std::sqrt(Dot(v, v)));
}
int Vector3GetLengthSqr(lua_State* state) {
    const Vector3 v = LuaCheck<Vector3>(state, 1);
    return PushFloat(state, Dot(v, v));
}
int Vector3Add(lua_State* state) {
    const Vector3 a = LuaCheck<Vector3>(state, 1);
    return PushResult(state, Add(a, LuaCheck<Vector3>(state, 2)));
}
int Vector3Sub(lua_State* state) {
    const Vector3 a = LuaCheck<Vector3>(state, 1);
    return PushResult(state, Sub(a, LuaCheck<Vector3>(state, 2)));
}
int Vector3Scale(lua_State* state) {
    if (lua_type(state, 1) == LUA_TNUMBER) {
        const float s = CheckFloat(state, 1);
        return PushResult(state, Scale(LuaCheck<Vector3>(state, 2), s));
    }
    const Vector3 v = LuaCheck<Vector3>(state, 1);
    return PushResult(state, Scale(v, CheckFloat(state, 2)));
}
int Vector3Unm(lua_State* state) { return PushResult(state, Scale(LuaCheck<Vector3>(state, 1), -1.0f)); }
int Vector3Dot(lua_State* state) {
    const Vector3 a = LuaCheck<Vector3>(state, 1);
    return PushFloat(state, Dot(a, LuaCheck<Vector3>(state, 2)));
}
int Vector3Cross(lua_State* state) {
    const Vector3 a = LuaCheck<Vector3>(state, 1);
    return PushResult(state, Cross(a, LuaCheck<Vector3>(state, 2)));
}
int Vector3Normalize(lua_State* state) { return PushResult(state, math::Normalize(LuaCheck<Vector3>(state, 1))); }
int Vector3ToString(lua_State* state) {
    const Vector3 v = LuaCheck<Vector3>(state, 1);
    return PushText<384>(state, "%f %f %f", static_cast<double>(v.x), static_cast<double>(v.y),
                         static_cast<double>(v.z));
}

constexpr luaL_Reg kVector3Type[] = {{"__call", &Vector3Call},   {"Add", &Vector3Add},
                                     {"Sub", &Vector3Sub},       {"Scale", &Vector3Scale},
                                     {"Dot", &Vector3Dot},       {"Cross", &Vector3Cross},
                                     {"Normalize", &Vector3Normalize}, {"ToString", &Vector3ToString},
                                     {nullptr, nullptr}};
constexpr luaL_Reg kVector3Methods[] = {
    {"GetX", &Vector3GetX},           {"GetY", &Vector3GetY},     {"GetZ", &Vector3GetZ},
    {"GetLength", &Vector3GetLength}, {"GetLengthSqr", &Vector3GetLengthSqr},
    {"__add", &Vector3Add},           {"__sub", &Vector3Sub},     {"__mul", &Vector3Scale},
    {"__unm", &Vector3Unm},           {"Dot", &Vector3Dot},       {"Cross", &Vector3Cross},
    {"Normalize", &Vector3Normalize}, {"__tostring", &Vector3ToString}, {nullptr, nullptr}};

// --- Vector4 ----------------------------------------------------------------------------------------------------------

int Vector4Call(lua_State* state) {
    // Vector4(v, w) with v a Vector3: w as lua_tonumber gives it (0 for anything else, no error).
    if (ConstructorArguments(state) == 2 && IsType<Vector3>(state, 2)) {
        const Vector3 v = ReadPayload<Vector3>(state, 2);
        return PushResult(state, Extend(v, static_cast<float>(lua_tonumber(state, 3))));
    }
    static const String* const fields[] = {&Names().x, &Names().y, &Names().z, &Names().w};
    static constexpr float padding[] = {0.0f, 0.0f, 0.0f, 0.0f};
    float c[4];
    if (!ReadComponents<Vector4>(state, 4, fields, padding, c)) return luaL_error(state, "cannot create Vector4");
    return PushResult(state, Vector4(c[0], c[1], c[2], c[3]));
}
int Vector4GetXYZ(lua_State* state) { return PushResult(state, Shorten(LuaCheck<Vector4>(state, 1))); }
int Vector4GetX(lua_State* state) { return PushFloat(state, LuaCheck<Vector4>(state, 1).x); }
int Vector4GetY(lua_State* state) { return PushFloat(state, LuaCheck<Vector4>(state, 1).y); }
int Vector4GetZ(lua_State* state) { return PushFloat(state, LuaCheck<Vector4>(state, 1).z); }
int Vector4GetW(lua_State* state) { return PushFloat(state, LuaCheck<Vector4>(state, 1).w); }
int Vector4GetLength(lua_State* state) {
    const Vector4 v = LuaCheck<Vector4>(state, 1);
    return PushFloat(state, std::sqrt(Dot(v, v)));
}
int Vector4GetLengthSqr(lua_State* state) {
    const Vector4 v = LuaCheck<Vector4>(state, 1);
    return PushFloat(state, Dot(v, v));
}
int Vector4Add(lua_State* state) {
    const Vector4 a = LuaCheck<Vector4>(state, 1);
    return PushResult(state, Add(a, LuaCheck<Vector4>(state, 2)));
}
int Vector4Sub(lua_State* state) {
    const Vector4 a = LuaCheck<Vector4>(state, 1);
    return PushResult(state, Sub(a, LuaCheck<Vector4>(state, 2)));
}
int Vector4Scale(lua_State* state) {
    if (lua_type(state, 1) == LUA_TNUMBER) {
        const float s = CheckFloat(state, 1);
        return PushResult(state, Scale(LuaCheck<Vector4>(state, 2), s));
    }
    const Vector4 v = LuaCheck<Vector4>(state, 1);
    return PushResult(state, Scale(v, CheckFloat(state, 2)));
}
int Vector4Unm(lua_State* state) { return PushResult(state, Scale(LuaCheck<Vector4>(state, 1), -1.0f)); }
int Vector4Dot(lua_State* state) {
    const Vector4 a = LuaCheck<Vector4>(state, 1);
    return PushFloat(state, Dot(a, LuaCheck<Vector4>(state, 2)));
}
int Vector4Normalize(lua_State* state) { return PushResult(state, math::Normalize(LuaCheck<Vector4>(state, 1))); }
int Vector4ToString(lua_State* state) {
    const Vector4 v = LuaCheck<Vector4>(state, 1);
    return PushText<512>(state, "%f %f %f %f", static_cast<double>(v.x), static_cast<double>(v.y),
                         static_cast<double>(v.z), static_cast<double>(v.w));
}

constexpr luaL_Reg kVector4Type[] = {{"__call", &Vector4Call}, {"Add", &Vector4Add},
                                     {"Sub", &Vector4Sub},     {"Scale", &Vector4Scale},
                                     {"Dot", &Vector4Dot},     {"Normalize", &Vector4Normalize},
                                     {"ToString", &Vector4ToString}, {nullptr, nullptr}};
constexpr luaL_Reg kVector4Methods[] = {
    {"GetXYZ", &Vector4GetXYZ},       {"GetX", &Vector4GetX},       {"GetY", &Vector4GetY},
    {"GetZ", &Vector4GetZ},           {"GetW", &Vector4GetW},       {"GetLength", &Vector4GetLength},
    {"GetLengthSqr", &Vector4GetLengthSqr}, {"__add", &Vector4Add}, {"__sub", &Vector4Sub},
    {"__mul", &Vector4Scale},         {"__unm", &Vector4Unm},       {"Dot", &Vector4Dot},
    {"Normalize", &Vector4Normalize}, {"__tostring", &Vector4ToString}, {nullptr, nullptr}};

// --- Quat -------------------------------------------------------------------------------------------------------------

int QuatCall(lua_State* state) {
    static const String* const fields[] = {&Names().x, &Names().y, &Names().z, &Names().w};
    static constexpr float padding[] = {0.0f, 0.0f, 0.0f, 1.0f};
    float c[4];
    if (ConstructorArguments(state) == 0) return PushResult(state, Quat());
    if (!ReadComponents<Quat>(state, 4, fields, padding, c)) return luaL_error(state, "cannot create Quat");
    return PushResult(state, Quat(c[0], c[1], c[2], c[3]));
}
int QuatIdentity(lua_State* state) { return PushResult(state, Quat()); }
int QuatGetX(lua_State* state) { return PushFloat(state, LuaCheck<Quat>(state, 1).x); }
int QuatGetY(lua_State* state) { return PushFloat(state, LuaCheck<Quat>(state, 1).y); }
int QuatGetZ(lua_State* state) { return PushFloat(state, LuaCheck<Quat>(state, 1).z); }
int QuatGetW(lua_State* state) { return PushFloat(state, LuaCheck<Quat>(state, 1).w); }
int QuatRotation(lua_State* state) {
    if (lua_type(state, 1) == LUA_TNUMBER) {
        const float angle = CheckFloat(state, 1);
        return PushResult(state, RotationAbout(angle, LuaCheck<Vector3>(state, 2)));
    }
    const Vector3 from = LuaCheck<Vector3>(state, 1);
    return PushResult(state, RotationBetween(from, LuaCheck<Vector3>(state, 2)));
}
int QuatRotationX(lua_State* state) {
    return PushResult(state, RotationAbout(CheckFloat(state, 1), Vector3(1.0f, 0.0f, 0.0f)));
}
int QuatRotationY(lua_State* state) {
    return PushResult(state, RotationAbout(CheckFloat(state, 1), Vector3(0.0f, 1.0f, 0.0f)));
}
int QuatRotationZ(lua_State* state) {
    return PushResult(state, RotationAbout(CheckFloat(state, 1), Vector3(0.0f, 0.0f, 1.0f)));
}
int QuatNormalize(lua_State* state) { return PushResult(state, math::Normalize(LuaCheck<Quat>(state, 1))); }
int QuatMultiply(lua_State* state) {
    if (lua_type(state, 1) == LUA_TNUMBER) {
        const float s = CheckFloat(state, 1);
        return PushResult(state, Scale(LuaCheck<Quat>(state, 2), s));
    }
    const Quat q = LuaCheck<Quat>(state, 1);
    if (lua_type(state, 2) == LUA_TNUMBER) return PushResult(state, Scale(q, CheckFloat(state, 2)));
    return PushResult(state, Multiply(q, LuaCheck<Quat>(state, 2)));
}
int QuatDivide(lua_State* state) {
    const Quat q = LuaCheck<Quat>(state, 1);
    const float s = CheckFloat(state, 2);
    return PushResult(state, Quat(q.x / s, q.y / s, q.z / s, q.w / s));
}
int QuatRotate(lua_State* state) {
    const Quat q = LuaCheck<Quat>(state, 1);
    return PushResult(state, Rotate(q, LuaCheck<Vector3>(state, 2)));
}
int QuatToString(lua_State* state) {
    const Quat q = LuaCheck<Quat>(state, 1);
    return PushText<512>(state, "%f %f %f %f", static_cast<double>(q.x), static_cast<double>(q.y),
                         static_cast<double>(q.z), static_cast<double>(q.w));
}

constexpr luaL_Reg kQuatType[] = {{"__call", &QuatCall},     {"Identity", &QuatIdentity}, {"GetX", &QuatGetX},
                                  {"GetY", &QuatGetY},       {"GetZ", &QuatGetZ},         {"GetW", &QuatGetW},
                                  {"Rotation", &QuatRotation}, {"RotationX", &QuatRotationX},
                                  {"RotationY", &QuatRotationY}, {"RotationZ", &QuatRotationZ},
                                  {"Normalize", &QuatNormalize}, {"ToString", &QuatToString}, {nullptr, nullptr}};
constexpr luaL_Reg kQuatMethods[] = {{"__mul", &QuatMultiply},     {"__div", &QuatDivide},
                                     {"Rotate", &QuatRotate},      {"__tostring", &QuatToString},
                                     {"Normalize", &QuatNormalize}, {nullptr, nullptr}};

// --- Matrix3 ----------------------------------------------------------------------------------------------------------

int Matrix3Call(lua_State* state) {
    const int count = ConstructorArguments(state);
    if (count == 0) return PushResult(state, Matrix3());
    if (count == 1 && lua_istable(state, 2)) {
        LuaGetField(state, 2, Names().col0);
        const bool hasColumns = !lua_isnil(state, -1);
        lua_pop(state, 1);
        if (hasColumns) {
            const String* const columns[] = {&Names().col0, &Names().col1, &Names().col2};
            Matrix3 m;
            for (int i = 0; i < 3; ++i) {
                LuaGetField(state, 2, *columns[i]);
                m.columns[i] = LuaCheck<Vector3>(state, lua_gettop(state));
                lua_pop(state, 1);
            }
            return PushResult(state, m);
        }
    }
    if (count == 9) {
        Matrix3 m;
        for (int i = 0; i < 9; ++i) m.columns[i / 3][i % 3] = CheckFloat(state, i + 2);
        return PushResult(state, m);
    }
    return luaL_error(state, "Matrix3 creation arg error");
}
int Matrix3Identity(lua_State* state) { return PushResult(state, Matrix3()); }
int Matrix3RotationX(lua_State* state) { return PushResult(state, RotationX3(CheckFloat(state, 1))); }
int Matrix3RotationY(lua_State* state) { return PushResult(state, RotationY3(CheckFloat(state, 1))); }
int Matrix3RotationZ(lua_State* state) { return PushResult(state, RotationZ3(CheckFloat(state, 1))); }
int Matrix3Inverse(lua_State* state) { return PushResult(state, Inverse(LuaCheck<Matrix3>(state, 1))); }
template <int kColumn>
int Matrix3GetColumn(lua_State* state) {
    return PushResult(state, LuaCheck<Matrix3>(state, 1).columns[kColumn]);
}
int Matrix3Add(lua_State* state) {
    const Matrix3 a = LuaCheck<Matrix3>(state, 1);
    return PushResult(state, Add(a, LuaCheck<Matrix3>(state, 2)));
}
int Matrix3Sub(lua_State* state) {
    const Matrix3 a = LuaCheck<Matrix3>(state, 1);
    return PushResult(state, Sub(a, LuaCheck<Matrix3>(state, 2)));
}
int Matrix3Multiply(lua_State* state) {
    const Matrix3 m = LuaCheck<Matrix3>(state, 1);
    if (IsType<Vector3>(state, 2)) return PushResult(state, m * ReadPayload<Vector3>(state, 2));
    return PushResult(state, Multiply(m, LuaCheck<Matrix3>(state, 2)));
}
int Matrix3ToString(lua_State* state) {
    const Matrix3 m = LuaCheck<Matrix3>(state, 1);
    const auto at = [&](int column, int row) { return static_cast<double>(m.columns[column][row]); };
    return PushText<1152>(state, "%f %f %f\n%f %f %f\n%f %f %f", at(0, 0), at(1, 0), at(2, 0), at(0, 1), at(1, 1),
                          at(2, 1), at(0, 2), at(1, 2), at(2, 2));
}

constexpr luaL_Reg kMatrix3Type[] = {{"__call", &Matrix3Call},       {"Identity", &Matrix3Identity},
                                     {"RotationX", &Matrix3RotationX}, {"RotationY", &Matrix3RotationY},
                                     {"RotationZ", &Matrix3RotationZ}, {"Inverse", &Matrix3Inverse},
                                     {"ToString", &Matrix3ToString},  {nullptr, nullptr}};
constexpr luaL_Reg kMatrix3Methods[] = {{"GetCol0", &Matrix3GetColumn<0>}, {"GetCol1", &Matrix3GetColumn<1>},
                                        {"GetCol2", &Matrix3GetColumn<2>}, {"__add", &Matrix3Add},
                                        {"__sub", &Matrix3Sub},             {"__mul", &Matrix3Multiply},
                                        {"__tostring", &Matrix3ToString},   {nullptr, nullptr}};

// --- Matrix4 ----------------------------------------------------------------------------------------------------------

int Matrix4Call(lua_State* state) {
    const int count = ConstructorArguments(state);
    if (count == 0) return PushResult(state, Matrix4());
    if (count == 1 && lua_istable(state, 2)) {
        LuaGetField(state, 2, Names().col0);
        const bool hasColumns = !lua_isnil(state, -1);
        lua_pop(state, 1);
        if (hasColumns) {
            const String* const columns[] = {&Names().col0, &Names().col1, &Names().col2, &Names().col3};
            Matrix4 m;
            for (int i = 0; i < 4; ++i) {
                LuaGetField(state, 2, *columns[i]);
                m.columns[i] = LuaCheck<Vector4>(state, lua_gettop(state));
                lua_pop(state, 1);
            }
            return PushResult(state, m);
        }
    }
    if (count == 2 && IsType<Quat>(state, 2) && IsType<Vector3>(state, 3)) {
        return PushResult(state, FromRotation(RotationOf(ReadPayload<Quat>(state, 2)), ReadPayload<Vector3>(state, 3)));
    }
    if (count == 16) {
        Matrix4 m;
        for (int i = 0; i < 16; ++i) m.columns[i / 4][i % 4] = CheckFloat(state, i + 2);
        return PushResult(state, m);
    }
    return luaL_error(state, "Matrix4 creation arg error");
}
int Matrix4Identity(lua_State* state) { return PushResult(state, Matrix4()); }
int Matrix4Translation(lua_State* state) {
    return PushResult(state, FromRotation(Matrix3(), LuaCheck<Vector3>(state, 1)));
}
int Matrix4RotationX(lua_State* state) { return PushResult(state, FromRotation(RotationX3(CheckFloat(state, 1)), Vector3())); }
int Matrix4RotationY(lua_State* state) { return PushResult(state, FromRotation(RotationY3(CheckFloat(state, 1)), Vector3())); }
int Matrix4RotationZ(lua_State* state) { return PushResult(state, FromRotation(RotationZ3(CheckFloat(state, 1)), Vector3())); }
int Matrix4RotationZYX(lua_State* state) { return PushResult(state, RotationZYX(LuaCheck<Vector3>(state, 1))); }
int Matrix4Rotation(lua_State* state) {
    return PushResult(state, FromRotation(RotationOf(math::Normalize(LuaCheck<Quat>(state, 1))), Vector3()));
}
int Matrix4RotTranslation(lua_State* state) {
    const Quat q = LuaCheck<Quat>(state, 1);
    return PushResult(state, FromRotation(RotationOf(math::Normalize(q)), LuaCheck<Vector3>(state, 2)));
}
int Matrix4Scale(lua_State* state) {
    const Vector3 s = LuaCheck<Vector3>(state, 1);
    return PushResult(state, Matrix4(Vector4(s.x, 0.0f, 0.0f, 0.0f), Vector4(0.0f, s.y, 0.0f, 0.0f),
                                     Vector4(0.0f, 0.0f, s.z, 0.0f), Vector4(0.0f, 0.0f, 0.0f, 1.0f)));
}
int Matrix4Inverse(lua_State* state) { return PushResult(state, Inverse(LuaCheck<Matrix4>(state, 1))); }
template <int kColumn>
int Matrix4GetColumn(lua_State* state) {
    return PushResult(state, LuaCheck<Matrix4>(state, 1).columns[kColumn]);
}
int Matrix4GetTranslation(lua_State* state) { return PushResult(state, Shorten(LuaCheck<Matrix4>(state, 1).columns[3])); }
int Matrix4Translate(lua_State* state) {
    Matrix4 m = LuaCheck<Matrix4>(state, 1);
    const Vector3 t = LuaCheck<Vector3>(state, 2);
    m.columns[3] = Vector4(t.x, t.y, t.z, m.columns[3].w);  // replaced, not added; w kept
    return PushResult(state, m);
}
int Matrix4Add(lua_State* state) {
    const Matrix4 a = LuaCheck<Matrix4>(state, 1);
    return PushResult(state, Add(a, LuaCheck<Matrix4>(state, 2)));
}
int Matrix4Sub(lua_State* state) {
    const Matrix4 a = LuaCheck<Matrix4>(state, 1);
    return PushResult(state, Sub(a, LuaCheck<Matrix4>(state, 2)));
}
int Matrix4Multiply(lua_State* state) {
    const Matrix4 m = LuaCheck<Matrix4>(state, 1);
    if (IsType<Vector4>(state, 2)) return PushResult(state, m * ReadPayload<Vector4>(state, 2));
    return PushResult(state, Multiply(m, LuaCheck<Matrix4>(state, 2)));
}
int Matrix4ToString(lua_State* state) {
    const Matrix4 m = LuaCheck<Matrix4>(state, 1);
    const auto at = [&](int column, int row) { return static_cast<double>(m.columns[column][row]); };
    return PushText<2048>(state, "%f %f %f %f\n%f %f %f %f\n%f %f %f %f\n%f %f %f %f", at(0, 0), at(1, 0), at(2, 0),
                          at(3, 0), at(0, 1), at(1, 1), at(2, 1), at(3, 1), at(0, 2), at(1, 2), at(2, 2), at(3, 2),
                          at(0, 3), at(1, 3), at(2, 3), at(3, 3));
}

// "Translate" is also reachable from the type table, so that Matrix4.Translate(m, t) works as m:Translate(t).
constexpr luaL_Reg kMatrix4Type[] = {
    {"__call", &Matrix4Call},         {"Identity", &Matrix4Identity},   {"Translation", &Matrix4Translation},
    {"RotationX", &Matrix4RotationX}, {"RotationY", &Matrix4RotationY}, {"RotationZ", &Matrix4RotationZ},
    {"RotationZYX", &Matrix4RotationZYX}, {"Rotation", &Matrix4Rotation},
    {"RotTranslation", &Matrix4RotTranslation}, {"Scale", &Matrix4Scale}, {"Inverse", &Matrix4Inverse},
    {"ToString", &Matrix4ToString},   {"Translate", &Matrix4Translate}, {nullptr, nullptr}};
constexpr luaL_Reg kMatrix4Methods[] = {
    {"GetCol0", &Matrix4GetColumn<0>}, {"GetCol1", &Matrix4GetColumn<1>}, {"GetCol2", &Matrix4GetColumn<2>},
    {"GetCol3", &Matrix4GetColumn<3>}, {"__add", &Matrix4Add},           {"__sub", &Matrix4Sub},
    {"__mul", &Matrix4Multiply},       {"GetTranslation", &Matrix4GetTranslation},
    {"Translate", &Matrix4Translate},  {"__tostring", &Matrix4ToString}, {nullptr, nullptr}};

// --- WideVector3 ------------------------------------------------------------------------------------------------------

// A block index from luaL_checkinteger's number, rounded and held to the 16-bit range.
int16_t CheckBlock(lua_State* state, int arg) {
    return RoundToInteger<int16_t>(static_cast<double>(LuaCheckInteger(state, arg)));
}

int WideVector3Call(lua_State* state) {
    const int count = ConstructorArguments(state);
    if (count == 0) return PushResult(state, math::WideVector3());
    if (count == 1) {
        if (IsType<math::WideVector3>(state, 2)) return PushResult(state, ReadPayload<math::WideVector3>(state, 2));
        const double n = luaL_checknumber(state, 2);
        return PushResult(state, math::WideVector3(n, n, n));
    }
    if (count == 2) {
        const double a = luaL_checknumber(state, 2);
        const double b = luaL_checknumber(state, 3);
        return PushResult(state, math::WideVector3(a, b, 0.0));
    }
    math::WideVector3 wide;
    wide.x = CheckFloat(state, 2);  // the local part as given, not split
    wide.y = CheckFloat(state, 3);
    wide.z = CheckFloat(state, 4);
    if (count >= 4) wide.blockX = CheckBlock(state, 5);
    if (count >= 6) wide.blockZ = CheckBlock(state, 7);
    return PushResult(state, wide);
}
int WideVector3Zero(lua_State* state) { return PushResult(state, math::WideVector3()); }
int WideVector3GetVector3(lua_State* state) {
    const math::WideVector3 wide = LuaCheck<math::WideVector3>(state, 1);
    const double x = static_cast<double>(wide.x) + wide.blockX * math::WideVector3::kBlockSize;
    const double z = static_cast<double>(wide.z) + wide.blockZ * math::WideVector3::kBlockSize;
    return PushResult(state, Vector3(static_cast<float>(x), wide.y, static_cast<float>(z)));
}
int WideVector3ToString(lua_State* state) {
    const math::WideVector3 wide = LuaCheck<math::WideVector3>(state, 1);
    return PushText<1024>(state, "%f %f %f - %d %d", static_cast<double>(wide.x), static_cast<double>(wide.y),
                          static_cast<double>(wide.z), static_cast<int>(wide.blockX), static_cast<int>(wide.blockZ));
}

constexpr luaL_Reg kWideVector3Type[] = {{"__call", &WideVector3Call}, {"Zero", &WideVector3Zero},
                                         {"ToString", &WideVector3ToString}, {nullptr, nullptr}};
constexpr luaL_Reg kWideVector3Methods[] = {{"GetVector3", &WideVector3GetVector3},
                                            {"__tostring", &WideVector3ToString}, {nullptr, nullptr}};

// --- registration -----------------------------------------------------------------------------------------------------

// Steps 1-5 of a type's registration (see the header); typeName is the global table's name.
void RegisterType(lua_State* state, const String& metatableName, const char* typeName, const luaL_Reg* methods,
                  const luaL_Reg* typeFunctions) {
    LuaNewMetatable(state, metatableName);
    lua_pushvalue(state, -1);
    lua_setfield(state, -2, GetLuaKey(kLuaKeyIndex).GetText());
    LuaRegisterLibrary(state, nullptr, methods);
    lua_pop(state, 1);
    LuaRegisterLibrary(state, typeName, typeFunctions);
    lua_pushvalue(state, -1);
    lua_setmetatable(state, -2);
    lua_pop(state, 1);
}

int CallProtected(lua_State* state, lua_CFunction step) {
    const int top = lua_gettop(state);
    lua_pushcfunction(state, step);
    LuaProtectedCallNoResult(state, 0, 0);
    lua_settop(state, top);
    return 0;
}

}  // namespace

int LuaOpenVectorTypes(lua_State* state) {
    return impl::LuaCallCatching(state, [&] {
        RegisterType(state, Names().vector3, "Vector3", kVector3Methods, kVector3Type);
        RegisterType(state, Names().vector4, "Vector4", kVector4Methods, kVector4Type);
        RegisterType(state, Names().quat, "Quat", kQuatMethods, kQuatType);
        RegisterType(state, Names().matrix3, "Matrix3", kMatrix3Methods, kMatrix3Type);
        RegisterType(state, Names().matrix4, "Matrix4", kMatrix4Methods, kMatrix4Type);
        RegisterType(state, Names().wide, "WideVector3", kWideVector3Methods, kWideVector3Type);
        return 0;
    });
}

int LuaOpenColorType(lua_State* state) {
    return impl::LuaCallCatching(state, [&] {
        RegisterType(state, Names().color, "Color", kColorMethods, kColorType);
        return 0;
    });
}

int LuaOpenFileType(lua_State* state) {
    static constexpr luaL_Reg kNone[] = {{nullptr, nullptr}};
    return impl::LuaCallCatching(state, [&] {
        RegisterType(state, Names().file, "File", kNone, kNone);
        return 0;
    });
}

void LuaOpenValueTypeLibraries(lua_State* state) {
    CallProtected(state, &LuaOpenVectorTypes);
    CallProtected(state, &LuaOpenColorType);
    CallProtected(state, &LuaOpenFileType);
}

}  // namespace qel

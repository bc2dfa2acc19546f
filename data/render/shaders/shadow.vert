#version 330 core
layout(location = 0) in vec3 position;
uniform mat4 lightViewProj;
void main() { gl_Position = lightViewProj * vec4(position, 1.0); }

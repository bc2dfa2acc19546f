#version 330 core
in vec2 vUv;
uniform sampler2D albedo;
out vec4 colour;
void main() { colour = texture(albedo, vUv); }

#version 330 core
in vec2 vUv;
uniform sampler2D albedo;
uniform sampler2D detail;
out vec4 colour;
void main() { colour = texture(albedo, vUv) * (0.5 + texture(detail, vUv * 8.0)); }

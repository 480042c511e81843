#pragma once
// A vertex shader for passes over the whole frame: one triangle covering it, at the far plane,
// drawn with glDrawArrays(GL_TRIANGLES, 0, 3) from an empty vertex array.

namespace tallix {

inline constexpr const char* frameTriangleVertexShader = R"(#version 330 core
void main() {
    gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0, 1.0, 1.0);
}
)";

} // namespace tallix

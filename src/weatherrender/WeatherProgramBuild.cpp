#include "weatherrender/WeatherProgramBuild.h"

#include "scene/OffscreenGLContext.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

namespace tallix::WeatherProgramBuild {

namespace {

// The same program loaded from the binary the driver makes of the linked one; null where the
// driver gives none or does not take it back.
std::unique_ptr<QOpenGLShaderProgram> loadedFromBinary(QOpenGLShaderProgram& built,
                                                       QOpenGLExtraFunctions& gl) {
    GLint length = 0;
    gl.glGetProgramiv(built.programId(), GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0)
        return nullptr;
    QByteArray binary(length, Qt::Uninitialized);
    GLenum format = 0;
    gl.glGetProgramBinary(built.programId(), length, &length, &format, binary.data());
    auto loaded = std::make_unique<QOpenGLShaderProgram>();
    if (length <= 0 || !loaded->create())
        return nullptr;
    gl.glProgramBinary(loaded->programId(), format, binary.constData(), length);
    GLint linked = GL_FALSE;
    gl.glGetProgramiv(loaded->programId(), GL_LINK_STATUS, &linked);
    // With no shader attached, link() only takes the binary's link status.
    if (!linked || !loaded->link())
        return nullptr;
    return loaded;
}

} // namespace

Built build(OffscreenGLContext& context, const QByteArray& vertex, const QByteArray& fragment,
            bool fromBinary) {
    Built built;
    built.program = std::make_unique<QOpenGLShaderProgram>();
    QOpenGLShaderProgram& p = *built.program;
    QOpenGLExtraFunctions* gl = context.functions();
    const bool binaries = fromBinary && context.context()->hasExtension("GL_ARB_get_program_binary");
    if (binaries && p.create())
        gl->glProgramParameteri(p.programId(), GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    if (!p.addShaderFromSourceCode(QOpenGLShader::Vertex, vertex) ||
        !p.addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) || !p.link()) {
        built.error = p.log();
        built.program.reset();
        return built;
    }
    if (binaries) {
        if (auto loaded = loadedFromBinary(p, *gl)) {
            built.program = std::move(loaded);
            built.loadedFromBinary = true;
            return built;
        }
    }
    // A linked program draws without its shader objects, which hold the driver's compiled copy
    // of each stage's source (megabytes for the weather's fragment stage on llvmpipe). Qt counts
    // the program unlinked once they go (no uniform found); with none attached, link() only
    // reads the program's status.
    p.removeAllShaders();
    p.link();
    return built;
}

} // namespace tallix::WeatherProgramBuild

#pragma once
// Builds the weather's GL programs from source. Built from source, a program keeps megabytes of
// the compiler's leftovers on Mesa (about 5 MB for a weather program on llvmpipe, against 3 for
// the same program loaded from its binary of some 30 KB), and a fade holds both weathers'
// programs: where the driver gives binaries (Mesa while its shader cache is on), the program
// returned is the one loaded from the built one's binary, which then goes.
//
// On the thread whose context is current.
#include <QByteArray>
#include <QString>

#include <memory>

class QOpenGLShaderProgram;

namespace tallix {

class OffscreenGLContext;

namespace WeatherProgramBuild {

struct Built {
    // Null when it does not build; `error` says why.
    std::unique_ptr<QOpenGLShaderProgram> program;
    QString error;
    bool loadedFromBinary = false;
};

// `fromBinary` off keeps the program as built from source.
Built build(OffscreenGLContext& context, const QByteArray& vertex, const QByteArray& fragment,
            bool fromBinary = true);

} // namespace WeatherProgramBuild

} // namespace tallix

#pragma once
// Draws weather pictures with the weather shader into a half-float target and reads them back:
// one full-screen draw per weather slot with a positive weight, added up by blending, each
// split at the horizon into a sky draw and a sea draw so the rasteriser never runs both sides
// of that branch (a software rasteriser would). With a resource ocean only the band the sea
// line spans decides per pixel.
//
// Lives on one thread with its context current there.
#include "core/weather/WeatherFrame.h"

#include <QImage>
#include <QList>
#include <QPair>

#include <memory>

class QOpenGLShaderProgram;

namespace tallix {

class OffscreenGLContext;

class WeatherGLRenderer {
  public:
    explicit WeatherGLRenderer(OffscreenGLContext& context);
    ~WeatherGLRenderer();
    WeatherGLRenderer(const WeatherGLRenderer&) = delete;
    WeatherGLRenderer& operator=(const WeatherGLRenderer&) = delete;

    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }

    // An opaque picture of frame.resolution, top row first; null when it cannot draw.
    QImage render(const WeatherFrame& frame);

    // The uniform block as the compiled program lays it out: its size and each member's
    // offset by name, to hold against the record's.
    int blockSize() const;
    QList<QPair<QString, int>> blockOffsets() const;

  private:
    struct Targets;
    bool ensureTargets(const QSize& size, bool halfFloat);
    void releaseTargets();

    OffscreenGLContext& m_context;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    bool m_ready = false;
    QString m_error;
    unsigned m_vao = 0;
    unsigned m_uniformBuffer = 0;
    unsigned m_blockIndex = 0;
    int m_slotLocation = -1;
    int m_weightLocation = -1;
    int m_partLocation = -1;
    int m_layersLocation = -1;
    int m_surfaceLocation = -1;
    std::unique_ptr<Targets> m_targets;
};

} // namespace tallix

#pragma once
// The sun's or moon's disc at the size a picture is delivered at. A scene shaded smaller and
// enlarged would show a disc of a few shaded pixels as a blurred square, so such a scene leaves
// the disc out and keeps in alpha how much of the sky shows through what it paints over it;
// this pass works out what the disc changes at the few delivered pixels it may cover (in half
// floats: over a blue sky the sun darkens a channel), reads that back and adds it to the
// delivered picture. Nothing else of the picture is drawn again.
//
// Lives on the renderer's thread with its context current there.
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <memory>

class QOpenGLShaderProgram;

namespace tallix {

class OffscreenGLContext;

class WeatherDiscPass {
  public:
    explicit WeatherDiscPass(OffscreenGLContext& context);
    ~WeatherDiscPass();
    WeatherDiscPass(const WeatherDiscPass&) = delete;
    WeatherDiscPass& operator=(const WeatherDiscPass&) = delete;

    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }

    // The delivered pixels the disc may touch in a picture shaded at `shaded` and delivered at
    // `output`, whose horizon lies between `highest` and `lowest` (shares of the height).
    static QRect area(const QSize& shaded, const QSize& output, double highest, double lowest);

    // Draws the disc's change over `area` of a picture delivered at `output` and reads it back.
    // The scene is read from the texture `scene` on unit 0; the weather uniform block and a
    // vertex array must be bound. False when the change could not be drawn.
    bool draw(const QRect& area, const QSize& output, unsigned scene);
    // Adds the change last drawn to the delivered picture (Format_RGB32, the size given to draw).
    void addTo(QImage& image) const;

  private:
    bool ensureTarget(const QSize& size);
    void releaseTarget();

    OffscreenGLContext& m_context;
    bool m_ready = false;
    QString m_error;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    int m_areaLocation = -1;
    int m_sceneLocation = -1;
    QSize m_targetSize;
    unsigned m_framebuffer = 0;
    unsigned m_colour = 0;
    QRect m_drawn;
    // Red, green, blue and alpha per pixel, the area's top row first.
    QList<float> m_change;
};

} // namespace tallix

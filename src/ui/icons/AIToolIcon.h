#pragma once
// Pictures an AI tool in a square as a single-colour mark in the foreground colour, with an
// optional soft disc behind it. The picture is, in order: the tool's bundled picture file, a
// template picture from its installed application's resources, one of our drawn marks, or
// the descriptor's symbol.
#include "core/appearance/AppearanceSource.h"
#include "core/domain/AIToolDescriptor.h"
#include "core/system/ToolApplications.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace tallix {

class BundledToolMark;

// Where tool pictures come from; the defaults are the live ones.
struct ToolPictureLookup {
    BundledToolMark* marks = nullptr; // the process-wide one when null
    // The tool's installed application; the desktop's application folders and PATH when unset.
    std::function<std::optional<ApplicationLocation>(const AIToolDescriptor&)> application;
};

class AIToolIcon : public QWidget {
    Q_OBJECT
  public:
    static constexpr qint64 maxPictureBytes = 4 * 1024 * 1024;

    enum class Source {
        picture,   // a picture file, drawn as a template
        brandMark, // one of the four drawn marks
        symbol,    // the descriptor's symbol from our own set
    };

    struct Style {
        QColor foreground;
        bool showsContrastHalo = false;
        std::optional<QColor> contrastHaloColor; // the window background when absent
        QColor windowBackground;
    };

    AIToolIcon(AIToolDescriptor tool, double size, bool showsContrastHalo = false,
               std::optional<QColor> contrastHaloColor = std::nullopt, AppearanceSource* appearance = nullptr,
               QWidget* parent = nullptr);

    const AIToolDescriptor& tool() const { return m_tool; }

    // Finds the picture again (a tool's application may have been installed meanwhile).
    void refreshPicture();

    // The picture to use when there is one. Reads files: call when the icon is built, not per paint.
    static std::optional<QImage> monochromeImage(const AIToolDescriptor& tool,
                                                 const ToolPictureLookup& lookup = {});

    // The template files looked for in a tool's application, in order.
    static QStringList applicationPictureNames(const AIToolID& id);
    // The resources folder beside an installed application's program (Electron's layout).
    static std::optional<QString> applicationResourcesFolder(const ApplicationLocation& location);

    static Source source(const AIToolDescriptor& tool, const std::optional<QImage>& picture);

    // Draws the icon into square (size = its width) as the view would.
    static void paint(QPainter& painter, const QRectF& square, const AIToolDescriptor& tool,
                      const std::optional<QImage>& picture, const Style& style);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    AIToolDescriptor m_tool;
    double m_size;
    bool m_showsContrastHalo;
    std::optional<QColor> m_contrastHaloColor;
    AppearanceSource* m_appearance;
    std::optional<QImage> m_picture;
};

} // namespace tallix

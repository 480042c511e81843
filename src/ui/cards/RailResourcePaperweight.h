#pragma once
// The label of the rail's memory and storage tiles: the paperweight picture, and under it the
// big figure with a small detail and, in a few cases, the resource's symbol, on one plate.
#include "core/appearance/AppearanceSource.h"
#include "core/paperweights/PaperweightConfiguration.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>

namespace tallix {

class RailPaperweightView;

class RailResourcePaperweight : public QWidget {
    Q_OBJECT
  public:
    static constexpr QSize labelSize{64, 53};

    struct Content {
        PaperweightConfiguration configuration;
        QString ship;   // a ship kind's case name
        QString value;  // the big figure, a percentage
        QString symbol; // "memorychip" or "internaldrive"
        QString detail;
        bool isMoving = false;

        friend bool operator==(const Content&, const Content&) = default;
    };

    // "memorychip" beside a detail of fewer than 3 characters, or beside "Idle" with a value of
    // fewer than 4; "internaldrive" only beside "–"; any other symbol never.
    static bool showsSymbol(const Content& content);
    // The value's column: 28 points for fewer than 4 characters, else 34.
    static int valueWidth(const QString& value);

    explicit RailResourcePaperweight(AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    void setContent(const Content& content);
    const Content& content() const { return m_content; }
    RailPaperweightView* picture() const { return m_picture; }

    QSize sizeHint() const override { return labelSize; }

    // The plate under the captions' row, and the round of its corners.
    static QRectF captionPlate();
    static constexpr double plateRadius = 4;
    // How many times the captions' fonts were fitted: once per change of the texts, never per
    // paint, as the tile repaints with the weather.
    int captionFits() const { return m_fits; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The captions' fonts, texts and places, fitted to the row once per content.
    struct CaptionRow {
        QFont valueFont;
        QString value;
        double valueBaseline = 0;
        QFont detailFont;
        QString detail;
        double detailX = 0;
        double detailBaseline = 0;
        std::optional<QRectF> symbol;
    };
    const CaptionRow& captionRow();

    AppearanceSource* m_appearance;
    RailPaperweightView* m_picture;
    Content m_content;
    std::optional<CaptionRow> m_row;
    int m_fits = 0;
};

} // namespace tallix

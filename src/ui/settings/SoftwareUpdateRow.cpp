#include "ui/settings/SoftwareUpdateRow.h"

#include "core/settingspages/SettingsText.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallix {

namespace {

// The 8-point red dot beside the update button.
class UpdateDot : public QWidget {
  public:
    explicit UpdateDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(8, 8);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SettingsStyle::markColour(SettingsStyle::Tint::red));
        painter.drawEllipse(rect());
    }
};

// Holds the button with room above and beside it, and keeps the dot at its top-trailing corner.
class DotBox : public QWidget {
  public:
    QWidget* dot = nullptr;

  protected:
    void resizeEvent(QResizeEvent*) override {
        if (dot)
            dot->move(width() - dot->width(), 0);
    }
};

} // namespace

SoftwareUpdateRow::SoftwareUpdateRow(std::function<void()> primary, AppearanceSource* appearance,
                                     std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_primary(std::move(primary)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* leading = new QVBoxLayout;
    leading->setSpacing(3);
    leading->addWidget(SettingsStyle::label(QStringLiteral("Software updates")));
    m_version = SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::secondary);
    leading->addWidget(m_version);
    row->addLayout(leading);
    row->addSpacing(12);

    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(6);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_spinner = new ProgressSpinner(14, appearance, std::move(clock));
    statusRow->addWidget(m_spinner);
    // The whole status, on a second line where a larger font needs one: it is what tells why
    // the button does nothing.
    m_status = new QLabel;
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(SettingsStyle::font(SettingsStyle::Size::caption));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusRow->addWidget(m_status, 1);
    trailing->addLayout(statusRow);

    auto* buttonBox = new DotBox;
    auto* buttonLayout = new QHBoxLayout(buttonBox);
    buttonLayout->setContentsMargins(0, 3, 4, 0);
    m_button = new QPushButton;
    buttonLayout->addWidget(m_button);
    m_dot = new UpdateDot(buttonBox);
    buttonBox->dot = m_dot;
    m_dot->hide();
    trailing->addWidget(buttonBox, 0, Qt::AlignRight);
    row->addLayout(trailing, 1);

    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_primary)
            m_primary();
    });
}

void SoftwareUpdateRow::display(const UpdateStatus& status, const QString& currentVersionText) {
    m_version->setText(QStringLiteral("Current version ") + currentVersionText);
    const QString text = status.text();
    m_status->setText(text);
    SettingsStyle::tint(m_status, status.kind == UpdateStatus::Kind::failed ? SettingsStyle::Tint::red
                                                                            : SettingsStyle::Tint::secondary);
    m_spinner->setVisible(SettingsText::isUpdateInProgress(status));
    m_button->setText(SettingsStyle::buttonText(status.primaryButtonTitle()));
    m_button->setEnabled(SettingsText::isUpdateButtonEnabled(status));
    m_button->setAccessibleDescription(SettingsText::updateAccessibilityValue(status));
    const bool installable = status.kind == UpdateStatus::Kind::available;
    m_dot->setVisible(installable);
    m_dot->raise();
}

} // namespace tallix

#pragma once
// A push button at the small control size: caption-sized text, shown literally (an "&" in
// a name is no mnemonic).
#include <QPushButton>

namespace tallix {

class SmallButton : public QPushButton {
    Q_OBJECT
  public:
    explicit SmallButton(const QString& title, QWidget* parent = nullptr);

    // The title as given, whatever it holds.
    QString title() const;
    void setTitle(const QString& title);
};

} // namespace tallix

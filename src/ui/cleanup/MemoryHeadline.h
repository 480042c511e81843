#pragma once
// What uses the memory, with the memory paperweight in front: the AI tools' figure, its
// share of this computer's memory, and what other repository work uses.
#include "core/appearance/AppearanceSource.h"
#include "core/paperweights/PaperweightConfiguration.h"

#include <QWidget>

namespace tallix {

class PlainTextView;

class MemoryHeadline : public QWidget {
    Q_OBJECT
  public:
    explicit MemoryHeadline(AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    void display(bool hasLiveWork, quint64 aiToolBytes, quint64 physicalMemory,
                 const PaperweightConfiguration& memory);

    QString headline() const;
    QString sentence() const;
    // Empty while there are no dev servers.
    QString devServers() const;

  private:
    PlainTextView* m_headline = nullptr;
    PlainTextView* m_sentence = nullptr;
    PlainTextView* m_dev = nullptr;
};

} // namespace tallix

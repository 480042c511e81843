#include "app/PanelRootContent.h"

#include "app/UsagePlaceholderView.h"

namespace tallix::PanelRootContent {

QWidget* make(const HUDRootContext& context) {
    return new UsagePlaceholderView(context);
}

} // namespace tallix::PanelRootContent

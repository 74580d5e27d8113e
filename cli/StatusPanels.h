#pragma once
// The tick's two status slots without a window: the last text of each panel, and every
// message the tick wrote to panel 1 (the window shows only the last one).

#include <string>
#include <string_view>
#include <vector>

#include "core/SchedulerTick.h"

namespace tarvimo::cli {

class TStatusPanels final : public TStatusSink {
public:
    void SetStatusText(int panel, std::string_view text) override {
        if (panel < 0 || panel > 1) return;
        panels_[panel] = text;
        if (panel == 1 && !text.empty()) messages_.emplace_back(text);
    }

    const std::string& Panel(int panel) const { return panels_[panel]; }
    // Windows-1252 texts, in the order written.
    const std::vector<std::string>& Messages() const { return messages_; }
    void ClearMessages() { messages_.clear(); }

private:
    std::string panels_[2];
    std::vector<std::string> messages_;
};

}  // namespace tarvimo::cli

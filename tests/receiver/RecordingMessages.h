#pragma once
// Message boxes written down instead of shown.
#include <string>
#include <vector>

#include "base/UserInterface.h"

namespace tarvex::test {

class RecordingMessages : public IMessages {
public:
    struct Shown {
        std::string text;
        int32_t style;
        std::string title;
    };
    std::vector<Shown> shown;
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& s : shown)
            out.push_back(s.text);
        return out;
    }
    // Answers given in turn; once they are used up every box answers kResultOk.
    std::vector<int32_t> answers;
    int32_t MsgBox(const QString& text, int32_t style, const QString& title) override {
        shown.push_back({text.toStdString(), style, title.toStdString()});
        if (answers.empty()) return kResultOk;
        const int32_t answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    std::optional<QString> GetOpenFileName(const QString&, const QString&, const QString&) override {
        return {};
    }
    std::optional<QString> GetSaveFileName(const QString&, const QString&, const QString&) override {
        return {};
    }
};

}  // namespace tarvex::test

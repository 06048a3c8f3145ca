#pragma once
// The user of every test: message boxes are recorded and answered from a
// script, file dialogs are recorded and return the path the test set.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/UserInterface.h"

namespace tarvex::test {

// Text is the string type the recorded texts are kept in: QString for tests
// that compare with the program's own strings, std::string for tests whose
// expected texts are std::string tables.
template <class Text>
class ScriptedMessagesOf : public IMessages {
public:
    using TextList = std::conditional_t<std::is_same_v<Text, QString>, QStringList, std::vector<Text>>;
    struct Shown {
        Text text;
        int32_t style;
        Text title;
    };

    int32_t MsgBox(const QString& text, int32_t style, const QString& title) override {
        shown.push_back({Convert(text), style, Convert(title)});
        if (answers.empty()) return kResultOk;
        const int32_t answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Recorded apart from the boxes, answered by fileSettingsAnswer.
    int32_t AskFileSettings(const QString& text) override {
        fileSettingsAsked.push_back(Convert(text));
        return fileSettingsAnswer;
    }
    std::optional<QString> GetOpenFileName(const QString& title, const QString&,
                                           const QString& initialPath) override {
        dialogs.push_back(title + "|" + initialPath);
        return openPath;
    }
    std::optional<QString> GetSaveFileName(const QString& title, const QString&,
                                           const QString& initialPath) override {
        dialogs.push_back(title + "|" + initialPath);
        return savePath;
    }

    // The texts of the boxes shown, in order.
    TextList Texts() const {
        TextList out;
        for (const Shown& s : shown)
            out.push_back(s.text);
        return out;
    }

    std::vector<Shown> shown;
    std::deque<int32_t> answers;                // given in turn; kResultOk once they are used up
    int32_t fileSettingsAnswer = kResultNo;     // to a file of another frequency or limit
    std::vector<Text> fileSettingsAsked;        // the texts of those questions
    std::vector<QString> dialogs;               // "title|initial path" of each file dialog
    std::optional<QString> openPath, savePath;  // nullopt: the user cancels

private:
    static Text Convert(const QString& s) {
        if constexpr (std::is_same_v<Text, QString>) {
            return s;
        } else {
            return s.toStdString();
        }
    }
};

using ScriptedMessages = ScriptedMessagesOf<QString>;
using StdScriptedMessages = ScriptedMessagesOf<std::string>;

}  // namespace tarvex::test

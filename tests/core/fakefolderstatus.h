#pragma once

#include "core/folderstatus.h"

#include <utility>
#include <vector>

namespace kel {

// Records what the folder and file routines ask of the status service; reports a cancel
// from the given number of progress values on.
class FakeFolderStatus : public TFolderStatusHook
{
public:
    std::vector<std::pair<int, int>> opened; // kind, maximum
    std::vector<QString> captions;
    std::vector<QString> texts;
    std::vector<int> values;
    std::vector<std::pair<QString, int>> messages; // text, dialog type
    int closed = 0;
    int cancelAfterValues = -1;

    int32_t Open(uint8_t Kind, int32_t, int32_t Max, int32_t, const QString &Message,
                 const QString &) override
    {
        opened.emplace_back(Kind, Max);
        captions.push_back(Message);
        return static_cast<int32_t>(opened.size());
    }
    bool SetText(int32_t, uint8_t, const QString &Text, bool) override
    {
        texts.push_back(Text);
        return false;
    }
    bool SetValue(int32_t, uint8_t, int32_t Value, bool) override
    {
        values.push_back(Value);
        return cancelAfterValues >= 0 && static_cast<int>(values.size()) >= cancelAfterValues;
    }
    int32_t Close(int32_t, int32_t) override { return ++closed; }
    int MessageDlg(const QString &Msg, int DlgType, uint32_t) override
    {
        messages.emplace_back(Msg, DlgType);
        return 1;
    }
};

} // namespace kel

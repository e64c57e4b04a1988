#pragma once

#include "waveview/floatingnote.h"

namespace kel {

// The help note of a waveform view: the mouse functions (topic 0) or the key functions
// (topic 1). It has a close box, is moved by dragging anywhere and closes on Escape.
class TWFnotes : public TNoteForm
{
    Q_OBJECT

public:
    explicit TWFnotes(QWidget *Owner = nullptr);

    void SetTopic(int32_t Topic) override;
    // Moves the note beside Point and shows Topic when it differs from the current one.
    void ShowTopicAt(const QPoint &Point, int32_t Topic);
    static QStringList TopicLines(int32_t Topic);

protected:
    void keyPressEvent(QKeyEvent *Event) override;
};

} // namespace kel

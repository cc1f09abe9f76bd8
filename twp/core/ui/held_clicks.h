#pragma once
// A screen reader or voice tool presses a button by its accessibility action, which clicks the
// button a moment later from a timer of the button's own. Such a click is input like a key, so
// it must not run inside held work (a heartbeat tick) that lets events run: a window it opened
// there would hold the work up until that window closed. While held work hands out events, the
// button's timer is let go by; it fires again shortly, and the click comes once the work is over.
// (Menu items pressed that way call their handlers at once: those go through platform::runAsInput.)
class QCoreApplication;

namespace core {

void hold_clicks_during_held_work(QCoreApplication& app);

}  // namespace core

#pragma once
// The end of a painting on a printer or a PDF writer: the rest of the file put out (the PDF's
// fonts, then the tree and the index of every page) and, to a printer, the job handed to the print
// system. For a document of a hundred thousand pages that is a long step, so it runs on a thread of
// its own while this one waits, as a print waits for its spool's rows.
#include <functional>

class QPainter;

namespace core {

// Ends p, on a thread of its own while `waiting` runs here every few milliseconds (the windows
// answer in it); nothing here may touch the painter or its device meanwhile. A password the print
// system asks for meanwhile is asked here, in the box the print support set up for this thread,
// unless may_ask() says no more (the print was stopped): it then gets none. Without a waiting
// function, without a thread to be had, or to a printer when the print system's library is not
// loaded (a print system that cannot be asked from another thread) it ends here. What
// QPainter::end answered.
bool end_painting(QPainter& p, const std::function<void()>& waiting, const std::function<bool()>& may_ask = {});

}  // namespace core

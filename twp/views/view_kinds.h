#pragma once
// The five message list windows as data: the four queue views (one state of the queue each) and
// the message history. Everything that differs between them lives here, so one window class and
// one set of procedures serve all five.
#include <QString>
#include <array>

namespace views {

enum class ViewKind { Scheduled, Pending, Sent, Bad, History };

inline constexpr std::array<ViewKind, 5> kAllViews{ViewKind::Scheduled, ViewKind::Pending, ViewKind::Sent,
                                                   ViewKind::Bad, ViewKind::History};

struct ViewSpec {
    ViewKind kind;
    const char* name;  // the window's object name
    const char* caption;
    const char* prefix;  // placement settings: display.<prefix>_top ...
    const char* sort_key;  // display.<sort_key>: the stored sort order
    int detail_source;  // what the details window is told
    int design_width;  // twips, outer
    int design_height;
    int least_client_width;  // twips
    int spacing_parts;  // the buttons stand on multiples of (basis / parts)
    bool spacing_less_border;  // the basis is the width less the border width (else the width)
    const char* date_title;  // heading of the queue view's date column
    const char* float_title;  // heading of its hidden number column
};

const ViewSpec& view_spec(ViewKind kind);
inline bool is_queue_view(ViewKind kind) { return kind != ViewKind::History; }

}  // namespace views

#pragma once
// The windows of the window table (twp/core/window_table.h) as the program builds them: one factory
// per window id, and the opening that every menu item, shortcut, status-bar panel and button of the
// main window goes through (password gate, modality, an open free-standing window brought to the
// front).
#include "twp/core/window_table.h"

#include <functional>
#include <map>

class QWidget;

namespace core {
class ComposeModel;
}

namespace core {

// What a window's constructor is handed.
struct WindowContext {
    const core::WindowParams& params;
    QWidget* owner;  // the main window
    core::ComposeModel* compose;  // the message being composed; null outside the main window
};

// Makes the window, not shown yet; the opening shows it as its table row says and owns it. A
// factory that answers nullptr opened nothing (its window declined to open).
using WindowFactory = std::function<QWidget*(const WindowContext&)>;

class WindowFactories {
public:
    WindowFactories() = default;
    WindowFactories(std::initializer_list<std::pair<const core::WindowId, WindowFactory>> factories)
        : m_factories(factories)
    {
    }

    void add(core::WindowId id, WindowFactory factory) { m_factories[id] = std::move(factory); }
    // The factory of a window; nullptr while that window is not built.
    const WindowFactory* find(core::WindowId id) const;
    bool built(core::WindowId id) const { return find(id) != nullptr; }

private:
    std::map<core::WindowId, WindowFactory> m_factories;
};

// Factory of a window whose constructor takes the context.
template <class W> WindowFactory make_window()
{
    return [](const WindowContext& c) -> QWidget* { return new W(c); };
}

// Where a window opens and what it may change on its way.
struct OpenHost {
    QWidget* owner = nullptr;
    core::ComposeModel* compose = nullptr;
    // Disables (false) and enables (true) the main window around a ModalMainDisabled window.
    std::function<void(bool)> set_main_enabled;
};

enum class OpenResult { Opened, Refused, NotBuilt };

// Opens the opener's window: NotBuilt when it has no factory (no password asked), Refused when its
// gate turned the password down; otherwise the window opens with the opener's parameters, or with
// `params` when given. A modal window is closed and gone when this returns.
OpenResult open_window(const WindowFactories& factories, const core::WindowOpener& opener, const OpenHost& host,
                       const core::WindowParams* params = nullptr);

}  // namespace core

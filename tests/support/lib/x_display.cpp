/*
 * Looks at and drives the windows of a private X server through Xlib and XTest functions fetched
 * at run time. The constructor loads the functions, then opens a connection to the server; if
 * either fails, the connection stays null and the other methods return empty results or do
 * nothing. Window queries walk the children of the root window, skip those not viewable and
 * compare titles. Requests that change focus, a title or the keyboard end with XSync, so the
 * server has processed them when the method returns.
 */
#include "tests/support/lib/x_display.h"

#include <dlfcn.h>

namespace twtest {

namespace {

using Window = unsigned long;
using KeySym = unsigned long;

// Only the leading members of XWindowAttributes are read; the buffer is large enough for all.
struct WindowAttributesHead {
    int x, y, width, height, border_width, depth;
    void* visual;
    Window root;
    int c_class, bit_gravity, win_gravity, backing_store;
    unsigned long backing_planes, backing_pixel;
    int save_under;
    unsigned long colormap;
    // map_state is read at its offset in Xlib's own struct, so the members before it must keep
    // Xlib's order and types.
    int map_installed, map_state;
};
constexpr int kIsViewable = 2;
constexpr int kRevertToParent = 2;

}  // namespace

// The X functions by pointer, with Display passed as void*. Each signature must match Xlib's, as
// the cast in load() lets the compiler check nothing.
struct XDisplay::Api {
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* (*XOpenDisplay)(const char*) = nullptr;
    int (*XCloseDisplay)(void*) = nullptr;
    Window (*XDefaultRootWindow)(void*) = nullptr;
    int (*XQueryTree)(void*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
    int (*XFetchName)(void*, Window, char**) = nullptr;
    int (*XStoreName)(void*, Window, const char*) = nullptr;
    int (*XFree)(void*) = nullptr;
    int (*XGetWindowAttributes)(void*, Window, void*) = nullptr;
    int (*XSetInputFocus)(void*, Window, int, unsigned long) = nullptr;
    int (*XGetInputFocus)(void*, Window*, int*) = nullptr;
    KeySym (*XStringToKeysym)(const char*) = nullptr;
    unsigned char (*XKeysymToKeycode)(void*, KeySym) = nullptr;
    int (*XSync)(void*, int) = nullptr;
    int (*XTestFakeKeyEvent)(void*, unsigned, int, unsigned long) = nullptr;
    using ErrorHandler = int (*)(void*, void*);
    ErrorHandler (*XSetErrorHandler)(ErrorHandler) = nullptr;

    ~Api()
    {
        if (xtst)
            dlclose(xtst);
        if (x11)
            dlclose(x11);
    }
    template <class F> bool load(void* lib, F& f, const char* name)
    {
        f = reinterpret_cast<F>(dlsym(lib, name));
        return f != nullptr;
    }
    bool load()
    {
        x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        // Stops at the first library or function not found and leaves the later pointers null, so
        // nothing may be called through them after a false result.
        return x11 && xtst && load(x11, XOpenDisplay, "XOpenDisplay") && load(x11, XCloseDisplay, "XCloseDisplay")
            && load(x11, XDefaultRootWindow, "XDefaultRootWindow") && load(x11, XQueryTree, "XQueryTree")
            && load(x11, XFetchName, "XFetchName") && load(x11, XStoreName, "XStoreName") && load(x11, XFree, "XFree")
            && load(x11, XGetWindowAttributes, "XGetWindowAttributes") && load(x11, XSetInputFocus, "XSetInputFocus")
            && load(x11, XGetInputFocus, "XGetInputFocus") && load(x11, XStringToKeysym, "XStringToKeysym")
            && load(x11, XKeysymToKeycode, "XKeysymToKeycode") && load(x11, XSync, "XSync")
            && load(x11, XSetErrorHandler, "XSetErrorHandler") && load(xtst, XTestFakeKeyEvent, "XTestFakeKeyEvent");
    }
};

// The server member is started before this body runs, even when the libraries then fail to load.
// m_display is set last and is what the other methods test.
XDisplay::XDisplay() : m_api(std::make_unique<Api>())
{
    if (!m_api->load()) {
        m_error = QStringLiteral("the X client libraries (libX11, libXtst) cannot be loaded");
        return;
    }
    // A window may go away between our looking and our asking (a menu closing): the request then
    // fails, which by default ends the whole test program.
    m_api->XSetErrorHandler([](void*, void*) { return 0; });
    if (!m_server.isValid()) {
        m_error = m_server.error();
        return;
    }
    m_name = m_server.display();
    m_display = m_api->XOpenDisplay(m_name.toLatin1().constData());
    if (!m_display)
        m_error = QStringLiteral("cannot open the display ") + m_name;
}

// The connection is closed while the server still runs and the libraries are loaded; the members
// then go in reverse order, the server first and the libraries last.
XDisplay::~XDisplay()
{
    if (m_display)
        m_api->XCloseDisplay(m_display);
}

namespace {

// False also for a window that has gone: the request fails, the error handler swallows the error
// and the call returns 0. Api is a template parameter because XDisplay::Api is private and cannot
// be named here.
template <class Api> bool viewable(Api& api, void* display, Window w)
{
    alignas(8) unsigned char buffer[512] = {};
    return api.XGetWindowAttributes(display, w, buffer)
        && reinterpret_cast<const WindowAttributesHead*>(buffer)->map_state == kIsViewable;
}

// Calls f for each child of the root window, shown or not, from the bottom of the stack to the
// top. Without a window manager no frame is put around a program's windows, so they are direct
// children of the root.
template <class Api, class F> void eachTopLevel(Api& api, void* display, F f)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!api.XQueryTree(display, api.XDefaultRootWindow(display), &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i)
        f(children[i]);
    // Xlib allocates the list and the caller has to free it.
    if (children)
        api.XFree(children);
}

}  // namespace

QStringList XDisplay::titles()
{
    QStringList out;
    if (!m_display)
        return out;
    eachTopLevel(*m_api, m_display, [&](Window w) {
        // XFetchName leaves the pointer null for a window without a name; otherwise the string is
        // Xlib's and must go back through XFree.
        char* name = nullptr;
        if (viewable(*m_api, m_display, w) && m_api->XFetchName(m_display, w, &name) && name) {
            out << QString::fromUtf8(name);
            m_api->XFree(name);
        }
    });
    return out;
}

int XDisplay::viewableWindows()
{
    int n = 0;
    if (!m_display)
        return n;
    eachTopLevel(*m_api, m_display, [&](Window w) {
        if (viewable(*m_api, m_display, w))
            ++n;
    });
    return n;
}

QString XDisplay::focusTitle()
{
    if (!m_display)
        return {};
    Window w = 0;
    int revert = 0;
    m_api->XGetInputFocus(m_display, &w, &revert);
    char* name = nullptr;
    // 0 (None) and 1 (PointerRoot) are focus states, not windows, so there is no name to ask for.
    if (w <= 1 || !m_api->XFetchName(m_display, w, &name) || !name)
        return {};
    const QString title = QString::fromUtf8(name);
    m_api->XFree(name);
    return title;
}

quint64 XDisplay::focusId()
{
    if (!m_display)
        return 0;
    Window w = 0;
    int revert = 0;
    m_api->XGetInputFocus(m_display, &w, &revert);
    return w <= 1 ? 0 : w;
}

// Takes the first match, the lowest in the stack when several windows share the title. The walk
// cannot be broken off, so found makes it pass over the rest.
bool XDisplay::focus(const QString& title)
{
    bool found = false;
    if (!m_display)
        return false;
    eachTopLevel(*m_api, m_display, [&](Window w) {
        char* name = nullptr;
        if (!found && viewable(*m_api, m_display, w) && m_api->XFetchName(m_display, w, &name) && name) {
            if (QString::fromUtf8(name) == title) {
                m_api->XSetInputFocus(m_display, w, kRevertToParent, 0);
                found = true;
            }
            m_api->XFree(name);
        }
    });
    m_api->XSync(m_display, 0);
    return found;
}

// Finds its window as focus() does, so of two windows with one title only the lower is renamed.
bool XDisplay::rename(const QString& title, const QString& newTitle)
{
    bool found = false;
    if (!m_display)
        return false;
    eachTopLevel(*m_api, m_display, [&](Window w) {
        char* name = nullptr;
        if (!found && viewable(*m_api, m_display, w) && m_api->XFetchName(m_display, w, &name) && name) {
            if (QString::fromUtf8(name) == title) {
                m_api->XStoreName(m_display, w, newTitle.toUtf8().constData());
                found = true;
            }
            m_api->XFree(name);
        }
    });
    m_api->XSync(m_display, 0);
    return found;
}

// Modifiers go down in the order given and come up in reverse around the key: "F4" with "Alt_L"
// sends Alt down, F4 down, F4 up, Alt up. A keycode stands for a physical key, so "A" and "a" give
// the same one and a capital needs Shift_L among the modifiers.
void XDisplay::key(const QString& keysym, const QStringList& modifiers)
{
    if (!m_display)
        return;
    const auto code = [&](const QString& name) {
        return unsigned(m_api->XKeysymToKeycode(m_display, m_api->XStringToKeysym(name.toLatin1().constData())));
    };
    for (const QString& m : modifiers)
        m_api->XTestFakeKeyEvent(m_display, code(m), 1, 0);
    m_api->XTestFakeKeyEvent(m_display, code(keysym), 1, 0);
    m_api->XTestFakeKeyEvent(m_display, code(keysym), 0, 0);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        m_api->XTestFakeKeyEvent(m_display, code(*it), 0, 0);
    m_api->XSync(m_display, 0);
}

// Each character becomes one key() call: "A" is sent as "a" with Shift_L, "@" as "2" with Shift_L.
// A character that is no ASCII letter or digit and stands in neither table sends nothing.
void XDisplay::type(const QString& text)
{
    static const std::pair<QChar, const char*> named[] = {
        {u' ', "space"}, {u'.', "period"}, {u'-', "minus"}, {u',', "comma"}, {u'/', "slash"}};
    static const std::pair<QChar, const char*> shifted[] = {
        {u'_', "minus"}, {u'@', "2"}, {u':', "semicolon"}, {u'#', "3"}};
    for (const QChar c : text) {
        // The limit of 128 keeps out letters such as "é", which QChar counts as letters too.
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            if (c.isUpper())
                key(QString(c.toLower()), {QStringLiteral("Shift_L")});
            else
                key(QString(c));
            continue;
        }
        bool done = false;
        for (const auto& [ch, sym] : named)
            if (ch == c && !done) {
                key(QString::fromLatin1(sym));
                done = true;
            }
        for (const auto& [ch, sym] : shifted)
            if (ch == c && !done) {
                key(QString::fromLatin1(sym), {QStringLiteral("Shift_L")});
                done = true;
            }
    }
}

}  // namespace twtest

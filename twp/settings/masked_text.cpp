/*
 * Applies single keystrokes to a kept text, guided by the selection the box reports. Both ways of
 * altering the text end in change(), which enforces the limit.
 */
#include "twp/settings/masked_text.h"

#include <algorithm>

namespace settings {

void MaskedText::key(int code, int start, int length)
{
    const int n = int(m_text.size());
    // The start is clamped first because the room for the length depends on it: in 5 characters,
    // start 3 and length 9 become 3 and 2.
    start = std::clamp(start, 0, n);
    length = std::clamp(length, 0, n - start);
    const bool printable = code >= 32 && code <= 126;
    if (length == 0) {
        if (code == 8) {
            if (start >= 1) {
                m_text.remove(start - 1, 1);
                m_caret = start - 1;
            }
        } else if (code == 0) {
            if (start < n)
                m_text.remove(start, 1);
            m_caret = start;
        } else if (printable) {
            m_text.insert(start, QChar(code));
            m_caret = start + 1;
        }
    } else {
        if (code == 8 || code == 0) {
            if (length == n) {
                // The caret member may keep its old value here; caret() caps it at the text's
                // size, now 0.
                m_text.clear();
            } else {
                m_text.remove(start, length);
                m_caret = start;
            }
        } else if (printable) {
            m_text.replace(start, length, QChar(code));
            m_caret = start + 1;
        }
    }
    change();
}

void MaskedText::set_text(const QString& text)
{
    m_text = text;
    m_caret = 0;
    change();
}

void MaskedText::change()
{
    // A key typed into a full text pushes out the last character: with limit 4, X at position 1
    // turns "abcd" into "aXbc".
    if (m_text.size() > m_limit)
        m_text.truncate(m_limit);
}

}  // namespace settings

#pragma once
// The windows that exist once: the loaded one of a kind is shown again; when there is
// none, a new one is made and joins the load order (shut-down closes it in turn).

#include "ui/host/window_list.h"

#include <QWidget>

namespace korvi {

template <class T, class Make> T* OnceWindow(WindowList& registry, Make make)
{
    for (QWidget* w : registry.loadedWindows()) {
        if (auto* t = qobject_cast<T*>(w))
            return t;
    }
    T* t = make();
    registry.noteLoaded(t, true);
    return t;
}

} // namespace korvi

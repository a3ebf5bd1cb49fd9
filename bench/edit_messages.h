// A message handed to an edit control as its window would hand it.
#pragma once

#include "platform/edit_control.h"

inline void send(EditControl& e, UINT message, UINT wParam, LONG lParam) {
    TMessage m;
    m.Message = message;
    m.WParam = wParam;
    m.LParam = lParam;
    e.HandleMessage(m);
}

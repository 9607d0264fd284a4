/*
 * Holds the installed notifier; installing null restores the quiet do-nothing default.
 */
#include "views/ViewNotify.h"

namespace {
IViewNotify g_quietViewNotify;
IViewNotify* g_viewNotify = &g_quietViewNotify;
} // namespace

IViewNotify& ViewNotify() { return *g_viewNotify; }
void SetViewNotify(IViewNotify* impl) { g_viewNotify = impl ? impl : &g_quietViewNotify; }

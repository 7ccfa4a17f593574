#pragma once
// What the harness's two loopback servers answer. The page server answers by
// the program's own request rules from the embedded store, with their headers.
// The control server is the test's side: it sends commands as a page would,
// reads back the calls and the events the core emitted, and moves the
// scripted world.
//
// Control routes (JSON bodies and answers):
//   POST /invoke     body "NAME\nARGS": ARGS is the argument object's JSON text,
//                    handed to the dispatcher as it stands
//                    -> {"ok":true,"value":V} or {"ok":false,"error":E}
//   GET  /calls      -> {"calls":[{"name","args_json","handled","reply":null|{"ok","json"}}]}
//   GET  /events?from=N -> {"next":M,"events":[{"target","name","payload_json"}]}
//   POST /emit       {"target":"*"|LABEL,"name":NAME,"payload":V}
//   POST /foreground {"window","title","exe","pid"}, or null for no window
//   POST /idle       {"seconds":N}
//   POST /media      {"playing":B}
//   POST /clock      {"advance":S} or {"set":T} -> {"now":T}; GET /clock
//   POST /rounds     {"count":N,"late":S} -> {"rounds":TOTAL}; each round S
//                    seconds (default 0) later than its period
//   POST /autostart  {"enabled":B,"fail":B}, each optional: the startup entry's
//                    state, and whether enabling and disabling it fail
//   POST /shortcut-elsewhere {"shortcut":TEXT}: another application holds it
//   POST /update     {"version":V,"install_error":E|null}: an update is
//                    downloaded and held, as the updates thread does
//   GET  /shell      -> {"windows":[...],"exit_code":N|null,"restarts":N}

#include "app/page_store.h"
#include "tests/pages/harness/harness_http.h"
#include "tests/pages/harness/harness_world.h"

namespace harnwick::harness {

void serve_page(const PageStore& store, const HttpRequest& request, const Respond& respond);

void serve_control(HarnessWorld& world, const HttpRequest& request, const Respond& respond);

}  // namespace harnwick::harness

#pragma once
#include "httpserver/application.h"

namespace kiosdeck::app {

// The program's shutdown, in the one order it runs (see shutdown_order.cpp):
//
// 1. stop_serving (event loop, from the shutdown poll after Ctrl+C): the server stops accepting
//    and the loop winds down; cookie capture off, the main window closed and the driver service
//    stopped, bounded so that Ctrl+C ends the program within seconds whatever the page does;
//    "exit success" on the console.
// 2. finish_after_loop (main thread, once the loop has returned or start-up failed): a running
//    bot completes the pass in progress, saves it through the refresher the services were built
//    with, and starts no further one.
// 3. The process ends without static destructors: request workers, a running bot or an
//    auto-login job must not keep it alive, nor have their objects torn down under them (the
//    refresher a late refresh or save goes through among them).
void stop_serving(httpserver::Application& server);
void finish_after_loop();
[[noreturn]] void end_process(int code);

}  // namespace kiosdeck::app

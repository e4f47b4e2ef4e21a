#pragma once

namespace app {

/// The program: assembles the application, runs the event loop and answers the exit status
/// (0 after quitting or handing over to a running instance, 101 after a fatal start-up failure).
int run(int argc, char** argv);

}  // namespace app

#include "app/run.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <iostream>

#include "app/context.h"
#include "app/navigation.h"
#include "assets/serve.h"
#include "commands/bridge_script.h"
#include "commands/dispatcher.h"
#include "platform/shell.h"

namespace kelvora::app {
namespace {

// The same stack on every platform (Windows gives a new thread 1 MiB by default), so a
// context that builds on one builds on all.
constexpr std::size_t contextStackSize = 8 * 1024 * 1024;
// A failed start ends with this status, the one the program's launchers know as "did not start".
constexpr int failureStatus = 101;

struct ContextJob {
    const assets::EmbeddedTable* table;
    Result<AppContext> context = Error{"unknown error"};
};

void* buildContextJob(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    // Nothing may leave the thread as an exception: the process would end without its one line.
    try {
        job->context = buildContext(*job->table);
    } catch (const std::exception& error) {
        job->context = Error{error.what()};
    } catch (...) {
    }
    return nullptr;
}

// The context is built on a thread of its own with an 8 MiB stack while the
// main thread waits; nothing but the finished context crosses over.
AppContext buildContextOnThread(const assets::EmbeddedTable& table) {
    ContextJob job{&table};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    int error = pthread_attr_setstacksize(&attributes, contextStackSize);
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attributes, buildContextJob, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(error) << std::endl;
        std::exit(failureStatus);
    }
    pthread_setname_np(thread, "kelvora-context");
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::cerr << "the generated application context failed during its creation: "
                  << job.context.error().message << std::endl;
        std::exit(failureStatus);
    }
    return std::move(job.context).value();
}

// Nothing in the host throws to report a failure; an exception from a library,
// or for want of memory, while the window runs is caught here and ends the run
// like any other failure.
Result<int> runShell(platform::ShellConfig config, const HostHooks& hooks) {
    try {
        auto shell = platform::createShell(std::move(config));
        if (hooks.beforeRun) hooks.beforeRun(*shell);
        return shell->run();
    } catch (const std::exception& error) {
        return Error{error.what()};
    }
}

}  // namespace

int runHost(const assets::EmbeddedTable& table, const HostHooks& hooks) {
    const AppContext context = buildContextOnThread(table);

    const commands::LinkOpening opening{hooks.opener ? hooks.opener : commands::systemOpener(),
                                        commands::oneAtATimeRunner(),
                                        std::make_shared<commands::OpenerGate>(hooks.openerInterval)};
    const commands::CommandDispatcher dispatcher(opening, context.webLinkPrefix);

    platform::ShellConfig config;
    config.applicationId = context.applicationId;
    // Named after the application identifier so that the page's storage survives restarts.
    config.dataFolder = context.applicationId;
    config.scheme = context.scheme;
    config.schemeHost = context.schemeHost;
    config.window = context.mainWindow;
    config.bridgeScript = commands::bridgeScript(context.origin, platform::pagePostFunction());
    config.serveScheme = [&context](std::string_view path) {
        return assets::serveAsset(*context.embeddedFiles, context.securityPolicy, path);
    };
    config.longestSchemePath = assets::longestRequestPath(*context.embeddedFiles);
    config.dispatch = [&dispatcher](std::string_view command, std::string_view args,
                                    const platform::UserActivation& activation, platform::Reply reply) {
        return dispatcher.dispatch(command, args, activation, std::move(reply));
    };
    config.judgeNavigation = [&context](std::string_view uri) { return judgeNavigation(uri, context); };
    // The public web site opens in the system browser on the user's action, under
    // the same rules as the page's links; the outcome is not the page's business.
    config.openInBrowser = [&opening](std::string url, const platform::UserActivation& activation) {
        opening.open(std::move(url), activation, [](Result<void>) {});
    };

    const auto status = runShell(std::move(config), hooks);
    if (status) return *status;
    std::cerr << "failed to run the application: " << status.error().message << std::endl;
    return failureStatus;
}

int run() { return runHost(assets::embeddedTable()); }

}  // namespace kelvora::app

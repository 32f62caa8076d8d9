// The desktop program on Windows (Kelvora.exe): the clinic's local service beside it is
// started when nothing serves yet, and stopped again when the program ends if it started
// it; then the host runs its window on the WebView2 runtime. Where no runtime is installed,
// the portal opens in a browser instead and one sentence says so; the program (and the
// service it started) stays until the user closes that sentence.
//
// Each start opens a window of its own (or, without a runtime, a browser window of its
// own), independent of any other running; the running programs share the service, which
// is stopped when the last of them closes, if one of them started it.

#include <windows.h>

#include "app/run.h"
#include "app/windows/bundled_service.h"
#include "app/windows/portal_in_browser.h"
#include "base/windows_text.h"
#include "kelvora/settings.h"
#include "platform/webview2/runtime.h"

namespace {

constexpr std::wstring_view serviceDidNotStartText = L"تعذّر تشغيل خدمة العيادة على هذا الحاسوب، فلا يمكن فتح البوابة الآن.";
constexpr std::wstring_view noRuntimeServiceRunsText =
    L"لم يُعثر على محرّك Microsoft Edge WebView2 على هذا الحاسوب، ففُتحت البوابة في المتصفح وتبقى خدمة العيادة "
    L"تعمل حتى تُغلق هذه الرسالة.";
constexpr std::wstring_view noRuntimeText =
    L"لم يُعثر على محرّك Microsoft Edge WebView2 على هذا الحاسوب، ففُتحت البوابة في المتصفح.";
constexpr std::wstring_view noBrowserText =
    L"لم يُعثر على محرّك Microsoft Edge WebView2 ولا على متصفح يفتح البوابة على هذا الحاسوب.";

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    using namespace kelvora;
    app::windows::BundledService service(std::string(settings::serviceHost), settings::servicePort,
                                         widen(settings::productName), widen(settings::applicationId));
    if (!service.ensureServing()) {
        app::windows::tell(serviceDidNotStartText);
        return 1;
    }
    if (platform::webview2::findInstalledRuntime()) return app::run();
    if (!app::windows::openPortalInBrowser(service.portalAddress())) {
        app::windows::tell(noBrowserText);
        return 1;
    }
    app::windows::tell(service.startedHere() ? noRuntimeServiceRunsText : noRuntimeText);
    return 0;
}

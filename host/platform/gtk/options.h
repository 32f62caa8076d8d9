#pragma once

namespace kelvora::platform::gtk {

// How the engine is set up for the one page the host shows. Each member is a
// choice measured in bench/host, alone on the engine's defaults and as the one
// left out of the host's own (start, peak memory and CPU time of every process,
// the board's first render with 5,000 appointments); on only where it paid.
// The first four each take GL out of one step; any one of the last three alone
// already gives the board's first render at about 0.33x the defaults.
struct EngineChoices {
    bool softwareRendering = true;  // window drawn by cairo: -13 % memory alone; left out, start +2 to +10 %
    bool noCompositing = true;  // page drawn without GL layers: board's first render -61 % alone
    bool noWindowGL = true;  // GTK sets up no GL on opening the display: start -21 to -28 %, memory -20 % alone
    bool noDmabufRenderer = true;  // no GPU buffer setup before the page's process starts: left out, start +5 to +8 %
    bool documentCache = false;  // measured: no gain (start 0.98-1.13x, memory 1.00x)
    bool noPageCache = false;  // measured: no gain (the page never navigates away, so the cache stays empty)
    bool noWebGL = false;  // measured: no gain (the page never asks for a GL context)
    bool noMedia = false;  // measured: no gain (media players start only on use)
};

}  // namespace kelvora::platform::gtk

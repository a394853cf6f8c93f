// Paint benchmark of the lower panel under Wine: the median of 500 full repaints of
// (0, 440)-(786, 620) with the launcher's artwork, as a share of the 15 ms fade period.
//   ryn_paint_bench [PATH\ryn_launcher.exe]
#include <cstdio>

#include "tests/app/PanelHost_win.h"

int wmain(int argc, wchar_t** argv) {
    std::wstring launcher = argc > 1 ? argv[1] : testkit::ProgramPath(L"ryn_launcher.exe");
    PanelHost host(launcher);
    if (!host.Ready()) {
        std::fprintf(stderr, "could not set up the panel window\n");
        return 1;
    }
    for (bool ready : {false, true}) {
        PanelView view = MakePanelView(ready, true);
        view.status.StatusLine = ready ? L"Version Check OK" : L"Downloading files...";
        view.status.DetailLine = ready ? L"Success" : L"Total files (12)";
        view.status.CheckPercent = 100;
        view.status.DownloadPercent = ready ? 100 : 42;
        view.actionFade = 128;
        host.MedianPaintMilliseconds(view, 20);  // warm-up
        double median = host.MedianPaintMilliseconds(view, 500);
        std::printf("%s: median paint %.3f ms = %.1f%% of 15 ms\n", ready ? "ready to play" : "downloading", median,
                    median / 15.0 * 100.0);
    }
    return 0;
}

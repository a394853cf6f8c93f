#include "launcher/app/LauncherPaint_win.h"

#include "launcher/app/LauncherState_win.h"
#include "launcher/app/PanelDrawing_win.h"

namespace {

PanelView CurrentPanelView() {
    const PanelStatus status = ReadPanelStatus();
    PanelView view;
    view.readyToPlay = status.ReadyToPlay;
    view.statusLine = status.StatusLine;
    view.detailLine = status.DetailLine;
    view.checkPercent = status.CheckPercent;
    view.downloadPercent = status.DownloadPercent;
    view.actionFade = ActionFade;
    view.exitFade = ExitFade;
    // The button rectangles follow the same ReadyToPlay as the rest of this paint.
    const PixelRect action = ComputeActionButtonRect(
        ImageSizeOf(LauncherImage(view.readyToPlay ? kStartButtonImageId : kUpdateButtonImageId)));
    const PixelRect exit = ComputeExitButtonRect(action, ImageSizeOf(LauncherImage(kExitButtonImageId)));
    view.actionButton = RECT{action.left, action.top, action.right, action.bottom};
    view.exitButton = RECT{exit.left, exit.top, exit.right, exit.bottom};
    return view;
}

PanelImages CurrentPanelImages() {
    PanelImages images;
    for (int index = 0; index < kPanelImageCount; ++index) {
        images.images[index] = LauncherImage(kFirstPanelImage + index);
    }
    return images;
}

}  // namespace

void PaintLauncher(HWND window) {
    PaintPanelToWindow(window, CurrentPanelView(), CurrentPanelImages(), LauncherFonts.get());
}

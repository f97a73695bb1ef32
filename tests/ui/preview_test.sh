#!/bin/bash
# Opens every layout of the embedded skin in the skin preview and works it
# with the UI driver through accessibility, under the test run's Xvfb: reads
# every control, clicks buttons and options, types a path, checks Tab,
# Shift+Tab, Enter, Space and Esc, a modal dialog disabling its owner against
# real pointer clicks, and saves a screenshot of each window to
# artifacts/ui/ of the build tree.
#
# The driver runs all steps in one Wine process (so the preview and the
# driver share one Wine server); screenshots and real clicks are asked for
# through files that the watcher below serves from outside Wine.
set -euo pipefail
build=${LUMORA_BUILD_DIR:?}
run=${LUMORA_WINE_RUN:?}
state=${LUMORA_WINE_STATE:-$build/wine}
display=:$(cat "$state/xvfb-${LUMORA_WINE_PREFIX:-win64}.display")
art=$build/artifacts/ui
mkdir -p "$art" "$build/tmp"
work=$(mktemp -d "$build/tmp/ui-preview.XXXXXX")
watcher=
cleanup() {
  touch "$work/done"
  [ -n "$watcher" ] && wait "$watcher" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$build/bin/skinpreview.exe" "$build/bin/uidriver.exe" "$work/"

(
  while [ ! -e "$work/done" ]; do
    for req in "$work"/*.req; do
      [ -e "$req" ] || continue
      name=$(basename "$req" .req)
      DISPLAY=$display import -window root "$art/$name.png"
      cp "$art/$name.png" "$work/$name.tmp" && mv "$work/$name.tmp" "$work/$name.png"
      rm -f "$req"
    done
    for req in "$work"/*.click; do
      [ -e "$req" ] || continue
      read -r x y <"$req"
      # Move first and let Wine see the pointer over the control, then click,
      # as a person does.
      DISPLAY=$display xdotool mousemove "$x" "$y"
      sleep 0.2
      DISPLAY=$display xdotool click 1
      sleep 0.3
      rm -f "$req"
      touch "${req%.click}.done"
    done
    for req in "$work"/*.move; do
      [ -e "$req" ] || continue
      read -r x y <"$req"
      DISPLAY=$display xdotool mousemove "$x" "$y"
      rm -f "$req"
      touch "${req%.move}.done"
    done
    sleep 0.1
  done
) &
watcher=$!

W=LumoraSkinPreview
D=LumoraSkinPreviewDialog
cat >"$work/steps.txt" <<EOF
# Page 0 of the main window.
start main0.log skinpreview.exe main.xml --page 0
wait-window $W 20000
list $W
wait $W installBtn disabled 3000
wait $W installBtn text=立即安装 3000
wait $W pathEdit value=C:\\KAVOEM 3000
wait $W browseBtn enabled 3000
wait $W diskText text=正在获取版本信息... 3000
wait $W diskTextError invisible 3000
wait $W OptLicense checked 3000
wait $W labelStatic text=阅读并同意 3000
wait $W btnLicense text=用户许可协议 3000
wait $W minbtn text=最小化 3000
wait $W closebtn text=关闭 3000
sleep 800
shot main-page0
click $W OptLicense
expect-log main0.log "notify click OptLicense selected" 5000
wait $W OptLicense unchecked 3000
click $W OptLicense
wait $W OptLicense checked 3000
click $W btnLicense
expect-log main0.log "notify click btnLicense" 5000
click $W browseBtn
expect-log main0.log "notify click browseBtn" 5000
type $W pathEdit D:\\Apps\\KAVOEM
expect-log main0.log "notify textchanged pathEdit D:\\Apps\\KAVOEM" 5000
wait $W pathEdit value=D:\\Apps\\KAVOEM 3000
wait $W pathEdit focused 3000
key $W tab
expect-log main0.log "notify killfocus pathEdit D:\\Apps\\KAVOEM" 5000
wait $W browseBtn focused 3000
key $W tab
wait $W OptLicense focused 3000
key $W space
wait $W OptLicense unchecked 3000
key $W enter
wait $W OptLicense checked 3000
key $W shift+tab
wait $W browseBtn focused 3000
key $W shift+tab
wait $W pathEdit focused 3000
key $W shift+tab
wait $W closebtn focused 3000
sleep 800
shot main-page0-typed
key $W esc
expect-log main0.log "notify click closebtn" 5000
wait-gone $W 5000
expect-log main0.log "closed main.xml" 5000

# Page 1: progress.
start main1.log skinpreview.exe main.xml --page 1
wait-window $W 20000
list $W
wait $W progressBar value=0% 3000
wait $W progressTip text=0% 3000
wait $W closebtn visible 3000
sleep 800
shot main-page1
click $W closebtn
wait-gone $W 5000

# Page 2: finish options.
start main2.log skinpreview.exe main.xml --page 2
wait-window $W 20000
list $W
wait $W OptStartOn unchecked 3000
wait $W OptDesktop checked 3000
wait $W OptStartMenu unchecked 3000
wait $W OptTaskBar checked 3000
wait $W OptStartOnStatic text=开机启动 3000
wait $W OptDesktopStatic text=添加到桌面快捷方式 3000
wait $W OptStartMenuStatic text=添加到开始菜单栏 3000
wait $W OptTaskBarStatic text=添加到任务栏 3000
wait $W btnStartTy text=立即体验 3000
sleep 800
shot main-page2
click $W OptStartOn
wait $W OptStartOn checked 3000
click $W OptTaskBar
wait $W OptTaskBar unchecked 3000
key $W tab
key $W tab
key $W tab
wait $W OptStartOn focused 3000
key $W space
wait $W OptStartOn unchecked 3000
key $W tab
key $W tab
key $W tab
key $W tab
wait $W btnStartTy focused 3000
key $W enter
expect-log main2.log "notify click btnStartTy" 5000
sleep 800
shot main-page2-clicked
key $W esc
wait-gone $W 5000

# The popup, with a question of the installer.
start popup.log skinpreview.exe popup.xml --text tipContent "检测到主程序正在运行，是否需要强制关闭?"
wait-window $W 20000
list $W
wait $W title text=提示 3000
wait $W tipContent text=检测到主程序正在运行，是否需要强制关闭? 3000
wait $W continueUp visible 3000
wait $W cancelUp visible 3000
wait $W onlyOkBtn invisible 3000
wait $W closebtn text=关闭 3000
sleep 800
shot popup
click $W continueUp
expect-log popup.log "notify click continueUp" 5000
click $W cancelUp
expect-log popup.log "notify click cancelUp" 5000
key $W tab
key $W tab
wait $W continueUp focused 3000
key $W enter
key $W esc
expect-log popup.log "notify click closebtn" 5000
wait-gone $W 5000

# The licence dialog (its shadow picture is missing from the skin).
start license.log skinpreview.exe license.xml
wait-window $W 20000
list $W
wait $W bigOkBtn text=确定 3000
wait $W licenseText visible 3000
sleep 800
shot license
click $W bigOkBtn
expect-log license.log "notify click bigOkBtn" 5000
key $W esc
wait-gone $W 5000

# A modal licence dialog over the main window: the owner ignores real
# clicks until the dialog is gone.
start modal.log skinpreview.exe main.xml --modal license.xml
wait-window $D 20000
wait-window-state $W disabled 5000
sleep 800
shot modal-license
xclick $W OptLicense
sleep 500
wait $W OptLicense checked 1000
key $D esc
expect-log modal.log "modal-closed 1" 5000
wait-gone $D 5000
wait-window-state $W enabled 5000
xclick $W OptLicense
wait $W OptLicense unchecked 3000
expect-log modal.log "notify click OptLicense selected" 10000
xclick $W browseBtn
expect-log modal.log "notify click browseBtn" 10000
wait $W browseBtn text=浏览 1000
sleep 800
shot main-hover-browse
xmove $W minbtn
wait $W minbtn hottracked 3000
sleep 2000
shot main-tooltip-minbtn
click $W closebtn
wait-gone $W 5000
EOF

cd "$work"
set +e
"$run" uidriver.exe script steps.txt
rc=$?
set -e
if [ $rc -ne 0 ]; then
  for log in "$work"/*.log; do echo "== $log"; cat "$log"; done
fi
echo "screenshots: $(ls "$art" | tr '\n' ' ')"
exit $rc

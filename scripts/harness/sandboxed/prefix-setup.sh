# shellcheck shell=bash
# Makes the Wine prefix that every run shows, in $WINEPREFIX, with the X server up (session.sh sources it). Its
# name is a hash of this file, session.sh and the Wine root's stamp (restools.sh's shown_prefix).
wineboot -i
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f
# No debugger on a crash: the program's own failure report must come up instead.
wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f || true
# No winemenubuilder: it makes desktop menus and file associations for a Linux desktop, and wineboot starts it
# in every session, where under QEMU it cost a second of processor time a run.
wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f
wineserver -w
# Wine's own fonts (Marlett draws the caption buttons) from fonts-wine: a prefix here does not find them where
# the package puts them, so they go where Windows keeps its fonts.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"

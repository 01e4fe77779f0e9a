# Run by scripts/xorg-dummy.sh (bash -e) with DISPLAY set to the new server:
# what the dummy driver's configuration cannot say. Modes added through
# RandR come after the driver's own in an output's list, so one size is
# listed twice with others between.

# Interlaced and double-scan modes of the monitor: 1080i at 60 fields
# (CEA-861) beside the progressive 1920x1080, the classic 87 Hz
# interlaced XGA, and a VGA mode scanned twice.
xrandr --newmode 1920x1080i 74.25 1920 2008 2052 2200 1080 1084 1094 1125 interlace +hsync +vsync
xrandr --newmode 1024x768i 44.90 1024 1032 1208 1264 768 768 776 817 interlace +hsync +vsync
xrandr --newmode 320x240d 12.588 320 336 384 400 240 245 246 262 doublescan -hsync -vsync
for mode in 1920x1080i 1024x768i 320x240d; do
    xrandr --addmode DUMMY0 "$mode"
done

# A second monitor, plugged in but switched off: the driver counts an
# output as connected once a mode has been set on it. DUMMY0 stays the
# primary one.
xrandr --addmode DUMMY1 1024x768
xrandr --output DUMMY1 --mode 1024x768 --pos 0x0
xrandr --output DUMMY1 --off
xrandr --delmode DUMMY1 1024x768
xrandr --output DUMMY0 --primary

# The bare interpreter's yardstick for start-up, for wish: the same few
# widgets as minimal_tk.py, one canvas, one progress bar and one text widget.
wm title . "Minimal Tk"
canvas .canvas -width 200 -height 100
pack .canvas
ttk::progressbar .progress -maximum 100
pack .progress -fill x
text .text -height 5
pack .text -fill both -expand 1

# The yardstick for start-up: a minimal tkinter window with one canvas, one
# progress bar and one text widget.
import tkinter as tk
from tkinter import ttk

root = tk.Tk()
root.title("Minimal Tk")
tk.Canvas(root, width=200, height=100).pack()
ttk.Progressbar(root, maximum=100).pack(fill="x")
tk.Text(root, height=5).pack(fill="both", expand=True)
root.mainloop()

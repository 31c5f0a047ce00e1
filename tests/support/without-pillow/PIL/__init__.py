# Put first on PYTHONPATH, this stands for a machine without Pillow.
raise ImportError("Pillow hidden for a test of the suite without it")

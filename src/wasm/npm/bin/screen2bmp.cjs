#!/usr/bin/env node
require("../cli/screen2bmp.cjs");

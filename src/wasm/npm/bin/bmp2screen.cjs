#!/usr/bin/env node
require("../cli/bmp2screen.cjs");

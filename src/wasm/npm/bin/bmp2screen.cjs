#!/usr/bin/env node
require("./launch.cjs")("bmp2screen");

#!/usr/bin/env node
require("./launch.cjs")("screen2bmp");

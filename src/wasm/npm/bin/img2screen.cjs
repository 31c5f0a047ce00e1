#!/usr/bin/env node
require("./launch.cjs")("img2screen");

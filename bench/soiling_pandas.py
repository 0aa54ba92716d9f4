#!/usr/bin/env python3
"""The soiling summary's daily filtering and aggregation written in pandas, for bench_soiling_pass.

    soiling_pandas.py RECORDING LONGITUDE

Does what the streaming pass does with the same defaults: rows in time order without exact
copies; per day as written, the samples with clean irradiance >= 500 W/m2, within 2 h of solar
noon (longitude and the equation of time, the same series) and stable (within 5 % of the sample
before, at most 2 min earlier); the day's irradiance-weighted soiling ratio, insolation, current
ratio and whether it is valid (10 samples over 30 min). Written the way a careful pandas user
would: only the columns needed, the times parsed on pandas' fast ISO path with the offset apart,
everything else vectorised.
"""
import sys

import numpy as np
import pandas as pd

MIN_IRRADIANCE = 500.0
HALF_WINDOW_S = 2 * 3600.0
STABLE_TOLERANCE = 0.05
STABLE_GAP_S = 120.0
MIN_SAMPLES = 10
MIN_SPAN_S = 30 * 60.0
COLUMNS = ["time", "clean_irradiance_W_m2", "clean_current_A", "soiled_current_A", "soiling_ratio"]


def equation_of_time_minutes(unix_seconds):
    julian_centuries = (unix_seconds / 86400.0 + 2440587.5 - 2451545.0) / 36525.0
    t = julian_centuries
    l0 = np.radians(np.mod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0))
    m = np.radians(np.mod(357.52911 + t * (35999.05029 - t * 0.0001537), 360.0))
    e = 0.016708634 + t * (-0.000042037 - t * 0.0000001267)
    y = np.tan(np.radians(23.439291 - 0.0130042 * t) / 2.0) ** 2
    eot = (y * np.sin(2 * l0) - 2 * e * np.sin(m) + 4 * e * y * np.sin(m) * np.cos(2 * l0)
           - 0.5 * y * y * np.sin(4 * l0) - 1.25 * e * e * np.sin(2 * m))
    return np.degrees(eot) * 4.0


def main(path, longitude):
    df = pd.read_csv(path, usecols=COLUMNS).dropna()
    df = df.drop_duplicates()
    text = df["time"]
    local = pd.to_datetime(text.str.slice(0, 23), format="%Y-%m-%dT%H:%M:%S.%f")
    offset = text.str.slice(23).astype("category")
    offset_s = pd.Series([(-1 if o[0] == "-" else 1) * (int(o[1:3]) * 3600 + int(o[4:6]) * 60)
                          for o in offset.cat.categories])
    seconds = (local.astype("int64").to_numpy() / 1e9
               - offset_s.to_numpy()[offset.cat.codes.to_numpy()])
    df["t"] = seconds
    df["date"] = local.dt.normalize()
    df = df.sort_values("t", kind="stable")

    t = df["t"].to_numpy()
    g = df["clean_irradiance_W_m2"].to_numpy(dtype=float)
    since = np.diff(t, prepend=np.nan)
    before = np.concatenate(([np.nan], g[:-1]))
    stable = (since <= STABLE_GAP_S) & (np.abs(g - before) <= STABLE_TOLERANCE * before)

    day_start = df["date"].astype("int64").to_numpy() / 1e9
    mean_noon = day_start + 43200.0 - longitude / 15.0 * 3600.0
    noon = mean_noon - equation_of_time_minutes(mean_noon) * 60.0
    kept = (g >= MIN_IRRADIANCE) & (np.abs(t - noon) <= HALF_WINDOW_S) & stable

    k = df[kept].assign(g=g[kept], since=since[kept])
    k["g_sr"] = k["g"] * k["soiling_ratio"]
    k["energy"] = k["g"] * k["since"] / 3600.0
    days = k.groupby("date").agg(g=("g", "sum"), g_sr=("g_sr", "sum"), n=("g", "size"),
                                 first=("t", "min"), last=("t", "max"),
                                 insolation=("energy", "sum"),
                                 clean=("clean_current_A", "sum"),
                                 soiled=("soiled_current_A", "sum"))
    days["soiling_ratio"] = days["g_sr"] / days["g"]
    days["current_ratio"] = days["soiled"] / days["clean"]
    days["valid"] = (days["n"] >= MIN_SAMPLES) & (days["last"] - days["first"] >= MIN_SPAN_S)
    valid = days[days["valid"]]
    all_days = df["date"].nunique()
    print("rows %d, days %d, valid %d, mean daily ratio %.6f"
          % (len(text), all_days, len(valid), valid["soiling_ratio"].mean()))


if __name__ == "__main__":
    main(sys.argv[1], float(sys.argv[2]))

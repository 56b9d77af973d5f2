Spectrum = Rev 1
Title = Brass
Setup = s
Sample = x
User Name = Jo
Data Date = Wednesday, Mar 14, 2001
Current Date = now
evPerBin = 10
Board Type = 2
Peaking Time = 1
Gap Time = 1
Trigger Threshold = 1
Energy Threshold = 1
HistogramBins = 3
Events = 12
Input Count Rate = 1
Output Count Rate = 1
Live Time = 50.5
Real Time = 60
Reset Interval = 1
3
4
-2
9

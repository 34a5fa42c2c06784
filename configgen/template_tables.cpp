// The tables of the built-in configuration, in the order they appear in the
// text: name, column names and column type words, each list joined by '|'.
// Three tables carry fewer type words than columns (DisplayDefaults,
// ParametersSavedInDisplays, ToolPositions); the ground station's own files
// have them that way and the text keeps them.
#include "configgen/template_tables.h"

namespace configgen {
namespace {

// Entries are emitted in array order: BuildBase walks BaseTemplateTables and writes one block per
// entry, so reordering entries reorders the generated text. Each columns and types string is built
// from adjacent literals that the compiler joins, so a split line must keep its '|' at the seam,
// or two words merge into one. Bracketed type words such as list(Y,N) or listQuery(...) count as
// one slot, since their inner separators are commas. For example, the Colors entry becomes "
// Table Colors", "{" after 37 blanks, then "TableDefinition Color|PropertyBag", "TableType
// Color|string" and "TableContents" after 40 blanks each, then "}".
constexpr TemplateTable kTables[] = {
    {"ActualFlutterTestPointsLog",
     "TISPoint|StartTime|StopTime|Man.Type|Nz|NzW|M/MH|KEAS|KCAS|Alt|RRLimit|BankAngle|"
     "FESSurf/Phase|FESMode|FESProfile|Freq1|Freq2|Amp|Duration|Bursts|Notes|PropertyBag",
     "string|string|string|string|float|string|float|string|string|float|string|string|"
     "string|string|string|float|float|string|float|string|string|string",
     kTypeIndent},
    {"ActualLoadsTestPointsLog",
     "TISPoint|StartTime|StopTime|Man.Type|M/MH|Alt|%NzW|%NzWLimiter|Direction|%MPR|"
     "Purpose|Notes|PropertyBag",
     "string|string|string|string|float|float|float|float|string|float|string|string|"
     "string",
     kTypeIndent},
    {"AnalysisWindows",
     "AnalysisWindowName|X|Y|Width|Height|Classification|WindowState|ChartSpeed|"
     "GridResolution|Comment|PropertyBag",
     "String|Float|Float|Float|Float|listQuery(select distinct Name from Classifications)|"
     "list(Normal,Minimized,Maximized)|"
     "listQuery(select Value from SystemValues where Name = 'ChartSpeed')|"
     "listQuery(select Value from SystemValues where Name = 'GridResolution')|String|"
     "String",
     kTypeIndent},
    {"AnalysisLog",
     "Saved|StartTime|StopTime|Mode|Symmetry|Parameter|Frequency|Damping|AnalysisMethod|"
     "AnalysisType|FilterName|FilterType|LowFreq|HighFreq|Comment|PropertyBag",
     "list(Y,N)|String|String|String|String|String|Float|Float|String|"
     "listQuery(select Value from SystemValues where Name = 'AnalysisMethod')|String|"
     "String|Float|Float|String|String",
     kTypeIndent},
    {"FlutterSummaryLog",
     "Mode|Symmetry|Parameter|Include|OfficialResult|Damping|Frequency|AnalysisMethod|"
     "AnalysisType|Altitude|Mach|KEAS|Man.Type|FlightNumber|AircraftNumber|TISPoint|"
     "FilterName|FilterType|LowFrequency|HighFrequency|PropertyBag",
     "String|String|String|list(Y,N)|list(Y,N)|Float|Float|String|"
     "listQuery(select Value from SystemValues where Name = 'AnalysisMethod')|Float|Float|"
     "Float|String|String|String|String|String|String|Float|Float|String",
     kTypeIndent},
    {"DataStorageInformation",
     "NumberOfActiveStorageSessions|PropertyBag",
     "String|string",
     kTypeIndent},
    {"Colors",
     "Color|PropertyBag",
     "Color|string",
     kTypeIndent},
    {"Classifications",
     "Name|PropertyBag",
     "string|string",
     kTypeIndent},
    {"GroupDefinitions",
     "Name|PropertyBag",
     "String|string",
     kTypeIndent},
    {"PredefinedComments",
     "Group|SubGroup|CommentType|Comment|PropertyBag",
     "String|String|listQuery(select Value from SystemValues where Name = 'CommentType')|"
     "String|String",
     kTypeIndent},
    {"Constants",
     "ConstantName|Type|Value|Units|PropertyBag",
     "string|listQuery(select Value from SystemValues where Name = 'ParamType')|string|"
     "string|string",
     kTypeIndent},
    {"DataDisplays",
     "DataDisplayName|DataDisplayType|ParentName|PropertyBag",
     "String|listQuery(select Value from SystemValues where Name = 'DataDisplayType')|"
     "String|String",
     kTypeIndent},
    {"DisplayDefaults",
     "Group|DisplayType|UpdateRatePerSecond|width|height|??|PropertyBag",
     "String|String........|string",
     kTypeIndent},
    {"Desktops",
     "Group|SubGroup|DesktopName|AnalysisWindowName|PropertyBag",
     "string|string|string|string|string",
     kTypeIndent},
    {"ExtendedDesktopInfo",
     "DesktopName|NumberOfChildren|PropertyBag",
     "string|string|string",
     kTypeIndent},
    {"Envelopes",
     "Parameter1|Parameter2|EnvName|EnvGroup|EnvSubGroup|ParameterValuePairs|Color|Width|"
     "Style|CalcType|%Transparency|Comment|PropertyBag",
     "String|String|String|String|String|String|Color|Int|"
     "listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'EnvCalcType')|Float|String|"
     "String",
     kTypeIndent},
    {"EventMarkerLog",
     "Group|SubGroup|User|Time|Comment|PropertyBag",
     "string|string|string|string|string|string",
     kTypeIndent},
    {"LogBehavior",
     "LogName|BringToTopOnChange|AutoPushOnChange|PropertyBag",
     "String|list(Yes,No)|list(Yes,No)|string",
     kTypeIndent},
    {"LoadsSummaryLog",
     "Envelope|Parameter|TIS|Comment|ShowInPlot|FromPickXY|XValue|YValue|EnvelopeLL|"
     "EnvelopeLLTime|MinLL|minLLTime|MaxLL|maxLLTime|Maneuver|Direction|Location|%MRR|"
     "ActualMach|TargetMach|ActualAltitude|TargetAltitude|ActualNzW|TargetNzW|ActualNz|"
     "TargetNz|RollRate|AirSpeed|LeftWingFuel|RightWingFuel|TotalFuel|GrossWeight|LongCG|"
     "NzWLimiterSetting|Purpose|PropertyBag",
     "String|String|String|String|list(Y,N)|list(Y,N)|Float|Float|Float|String|Float|"
     "String|Float|String|String|String|String|Float|Float|Float|Float|Float|Float|Float|"
     "Float|Float|Float|Float|Float|Float|Float|Float|Float|Float|String|string",
     kTypeIndent},
    {"TableUpdateBehavior",
     "TableName|ActionOnUpdate|ActionOnDelete|PropertyBag",
     "String|listQuery(select Value from SystemValues where Name = 'ActionOnUpdate')|"
     "listQuery(select Value from SystemValues where Name = 'ActionOnDelete')|String",
     kTypeIndent},
    {"ModalDefinitions",
     "Group|SubGroup|Mode|Symmetry|MinimumFrequency(Hz)|MaximumFrequency(Hz)|"
     "ParameterList|Surface|PropertyBag",
     "String|String|String|"
     "listQuery(select Value from SystemValues where Name = 'Symmetry')|Float|Float|"
     "String|listQuery(select Value from SystemValues where Name = 'Surface')|String",
     kTypeIndent},
    {"ParameterDefaultsState",
     "ParameterDefaults|Group|isActive|PropertyBag",
     "String|String|list(True,False)|string",
     kTypeIndent},
    {"ParameterDefaults",
     "ParameterDefaults|Parameter|ParamType|ParamGroup|ParamSubGroup|ShortName|LongName|"
     "Units|Color|Width|DataSourceType|DataSourceArguement|UpdateRate|LLNegative|"
     "LLPositive|TScaleRangeMin|TScaleRangeMax|TScaleAuto|FScaleRangeMin|FScaleRangeMax|"
     "FScaleAuto|WThreshRangeMin|WThreshRangeMax|WThreshColor|WThreshLabel|"
     "WThreshLineWidth|AThreshRangeMin|AThreshRangeMax|AThreshColor|AThreshLabel|"
     "AThreshLineWidth|FilterActive|FilterAlgorithm|FilterPassType|FilterLowCutoff|"
     "FilterHighCutoff|FilterOrder|WildPointRangeMin|WildPointRangeMax|WildPointCorMethod|"
     "WildPointCorValue|SignChange|NullCorrection|NullBaseline|NullAverage|NullBias|"
     "NullGroup|SpikeDetectionMethod|SpikeCorMethod|SpikeChangeLimit|TriggerCondition|"
     "AutoAnalysisType|ActivationOption|AutoBlockSize|PercentReduction|AutoFreqCalc|"
     "Frequency|UserFactor|ComputeType|ExcitationSignal|WindowType|Alpha|AveragingMethod|"
     "Overlap|BlocksPerAverage|BlockSize|StringLookupTable|UniqueIdStr|PropertyBag",
     "String|String|listQuery(select Value from SystemValues where Name = 'ParamType')|"
     "String|String|String|String|String|Color|Int|"
     "listQuery(select Value from SystemValues where Name = 'DataSourceType')|String|"
     "Float|Float|Float|Float|Float|list(On,Off)|Float|Float|list(On,Off)|Float|Float|"
     "Color|String|Int|Float|Float|Color|String|Int|list(Yes,No)|"
     "listQuery(select Value from SystemValues where Name = 'FilterAlgorithm')|"
     "listQuery(select Value from SystemValues where Name = 'FilterPassType')|Float|Float|"
     "Int|Float|Float|"
     "listQuery(select Value from SystemValues where Name = 'WildPointCorMethod')|Float|"
     "list(Yes,No)|"
     "listQuery(select Value from SystemValues where Name = 'NullCorrectionType')|Float|"
     "Float|Float|listQuery(select Value from SystemValues where Name = 'NullGroup')|"
     "listQuery(select Value from SystemValues where Name = 'SpikeDetectionMethod')|"
     "listQuery(select Value from SystemValues where Name = 'SpikeCorMethod')|Float|"
     "String|listQuery(select Value from SystemValues where Name = 'AutoAnalysisType')|"
     "Int|list(True,False)|Float|list(True,False)|Float|Float|"
     "listQuery(select Value from SystemValues where Name = 'ComputeType')|String|"
     "listQuery(select Value from SystemValues where Name = 'WindowType')|"
     "listQuery(select Value from SystemValues where Name = 'Alpha')|"
     "listQuery(select Value from SystemValues where Name = 'AveragingType')|Float|Int|"
     "listQuery(select Value from SystemValues where Name = 'BlockSize')|String|String|"
     "String",
     kNarrowTypeIndent},
    {"ParametersSavedInDisplays",
     "DataDisplayName|ParameterNumber|Parameter|ParamType|ParamGroup|ParamSubGroup|"
     "ShortName|LongName|Units|Color|Width|DataSourceType|DataSourceArguement|UpdateRate|"
     "LLNegative|LLPositive|TScaleRangeMin|TScaleRangeMax|TScaleAuto|FScaleRangeMin|"
     "FScaleRangeMax|FScaleAuto|WThreshRangeMin|WThreshRangeMax|WThreshColor|WThreshLabel|"
     "WThreshLineWidth|AThreshRangeMin|AThreshRangeMax|AThreshColor|AThreshLabel|"
     "AThreshLineWidth|FilterActive|FilterAlgorithm|FilterPassType|FilterLowCutoff|"
     "FilterHighCutoff|FilterOrder|WildPointRangeMin|WildPointRangeMax|WildPointCorMethod|"
     "WildPointCorValue|SignChange|NullCorrection|NullBaseline|NullAverage|NullBias|"
     "NullGroup|SpikeDetectionMethod|SpikeCorMethod|SpikeChangeLimit|TriggerCondition|"
     "AutoAnalysisType|ActivationOption|AutoBlockSize|PercentReduction|AutoFreqCalc|"
     "Frequency|UserFactor|ComputeType|ExcitationSignal|WindowType|Alpha|AveragingMethod|"
     "Overlap|BlocksPerAverage|BlockSize|StringLookupTable|UniqueIdStr|PropertyBag",
     "String|Int|String|"
     "listQuery(select Value from SystemValues where Name = 'ParamType')|String|String|"
     "String|String|String|Color|Int|"
     "listQuery(select Value from SystemValues where Name = 'DataSourceType')|String|"
     "Float|Float|Float|Float|Float|list(On,Off)|Float|Float|list(On,Off)|Float|Float|"
     "Color|String|Int|Float|Float|Color|String|Int|list(Yes,No)|"
     "listQuery(select Value from SystemValues where Name = 'FilterAlgorithm')|"
     "listQuery(select Value from SystemValues where Name = 'FilterPassType')|Float|Float|"
     "Int|Float|Float|"
     "listQuery(select Value from SystemValues where Name = 'WildPointCorMethod')|Float|"
     "list(Yes,No)|"
     "listQuery(select Value from SystemValues where Name = 'NullCorrectionType')|Float|"
     "Float|Float|listQuery(select Value from SystemValues where Name = 'NullGroup')|"
     "listQuery(select Value from SystemValues where Name = 'SpikeDetectionMethod')|"
     "listQuery(select Value from SystemValues where Name = 'SpikeCorMethod')|Float|"
     "String|listQuery(select Value from SystemValues where Name = 'AutoAnalysisType')|"
     "Int|list(True,False)|Float|list(True,False)|Float|Float|"
     "listQuery(select Value from SystemValues where Name = 'ComputeType')|String|"
     "listQuery(select Value from SystemValues where Name = 'WindowType')|"
     "listQuery(select Value from SystemValues where Name = 'Alpha')|"
     "listQuery(select Value from SystemValues where Name = 'AveragingType')|Float|Int|"
     "listQuery(select Value from SystemValues where Name = 'BlockSize')|String|String",
     kNarrowTypeIndent},
    {"PlannedLoadsTestPoints",
     "TISPoint|Man.Type|M/MH|Alt|%NzW|%NzWLimiter|Direction|%MPR|Purpose|Notes|PropertyBag",
     "string|string|float|float|float|float|string|float|string|string|string",
     kTypeIndent},
    {"PlannedFlutterTestPoints",
     "TISPoint|Man.Type|Nz|NzW|M/MH|KEAS|KCAS|Alt|RRLimit|BankAngle|FESSurf/Phase|FESMode|"
     "FESProfile|Freq1|Freq2|Amp|Duration|Bursts|Notes|PropertyBag",
     "string|string|float|string|float|string|string|float|string|string|string|string|"
     "string|float|float|string|float|string|string|string",
     kTypeIndent},
    {"AlphaNumeric",
     "Name|X|Y|Width|Height|BackgroundColor|NeverFreeze|DisplayFormatType|"
     "DisplayPrecision|LabelText|PropertyBag",
     "String|Float|Float|Float|Float|Color|list(True,False)|"
     "listQuery(select Value from SystemValues where Name = 'DisplayFormatType')|Float|"
     "String|String",
     kTypeIndent},
    {"AlphaNumericTable",
     "Name|X|Y|Width|Height|PropertyBag",
     "String|Float|Float|Float|Float|String",
     kTypeIndent},
    {"Annunciator",
     "Name|X|Y|Width|Height|BackgroundColor|NeverFreeze|DisplayFormatType|"
     "DisplayPrecision|PropertyBag",
     "String|Float|Float|Float|Float|Color|list(True,False)|"
     "listQuery(select Value from SystemValues where Name = 'DisplayFormatType')|Float|"
     "String",
     kTypeIndent},
    {"FrequencyResponsePlot",
     "Name|X|Y|Width|Height|BackgroundColor|NeverFreeze|PlotType|PhaseScaleUnits|"
     "AutoScale|AutoScaleThreshold|PeakHoldActive|PeakHoldColor|MagXAxisColor|"
     "MagXAxisLineStyle|MagXAxisScaleType|MagXAxisMin|MagXAxisMax|MagYAxisColor|"
     "MagYAxisLineStyle|MagYAxisScaleType|MagYAxisMin|MagYAxisMax|PhaseXAxisColor|"
     "PhaseXAxisLineStyle|PhaseXAxisScaleType|PhaseXAxisMin|PhaseXAxisMax|PhaseYAxisColor|"
     "PhaseYAxisLineStyle|PhaseYAxisScaleType|PhaseYAxisMin|PhaseYAxisMax|125Rule|"
     "PropertyBag",
     "String|Float|Float|Float|Float|Color|list(True,False)|"
     "listQuery(select Value from SystemValues where Name = 'FrequencyResponsePlotType')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleUnits')|"
     "list(True,False)|Float|list(True,False)|Color|Color|"
     "listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "Color|listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "Color|listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "Color|listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "list(True,False)|String",
     kTypeIndent},
    {"CrossPlot",
     "Name|X|Y|Width|Height|BackgroundColor|NeverFreeze|DataTailLength|NewestDataColor|"
     "NewestDataSymbol|NewestDataSize|PastDataColor|PastDataSymbol|PastDataSize|"
     "XAxisColor|XAxisLineStyle|XAxisScaleType|XAxisMin|XAxisMax|YAxisColor|"
     "YAxisLineStyle|YAxisScaleType|YAxisMin|YAxisMax|125Rule|PropertyBag",
     "String|Float|Float|Float|Float|Color|list(True,False)|Float|Color|"
     "listQuery(select Value from SystemValues where Name = 'SymbolType')|Int|Color|"
     "listQuery(select Value from SystemValues where Name = 'SymbolType')|Int|Color|"
     "listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "Color|listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "list(True,False)|String",
     kTypeIndent},
    {"DisplayLabel",
     "Name|X|Y|Width|Height|LabelText|PropertyBag",
     "String|Float|Float|Float|Float|String|string",
     kTypeIndent},
    {"DisplayPanel",
     "Name|X|Y|Width|Height|PropertyBag",
     "String|Float|Float|Float|Float|String",
     kTypeIndent},
    {"DisplayFolder",
     "Name|X|Y|Width|Height|PropertyBag",
     "String|Float|Float|Float|Float|String",
     kTypeIndent},
    {"DisplayTab",
     "Name|X|Y|Width|Height|PropertyBag",
     "String|Float|Float|Float|Float|String",
     kTypeIndent},
    {"F22Model",
     "Name|X|Y|Width|Height|BackgroundColor|Roll|Pitch|Yaw|RVertStab|LVertStab|RHorzStab|"
     "LHorzStab|RFlaperon|LFlaperon|RAileron|LAileron|RLEFlap|LLEFlap|ShadeModel|"
     "ModelView|ZoomFactor|SurfaceScaleFactor|PropertyBag",
     "String|Float|Float|Float|Float|Color|String|String|String|String|String|String|"
     "String|String|String|String|String|String|String|list(Solid,Panel,Wire)|"
     "list(Top,Bottom,Left,Right,Front,Back)|Float|Float|String",
     kTypeIndent},
    {"FlutterSummaryPlot",
     "Name|X|Y|Width|Height|BackgroundColor|QueryMode|QuerySymmetry|QueryFlightCondition|"
     "QueryOperation|QueryFlightConditionValue|MeasuredSymbolColor|MeasuredSymbolSize|"
     "PredictedSymbolColor|PredictedSymbolSize|OfficialSymbolColor|OfficialSymbolSize|"
     "AverageSymbolColor|AverageSymbolSize|FrequencyXAxisColor|FrequencyXAxisLineStyle|"
     "FrequencyXAxisScaleType|FrequencyXAxisMin|FrequencyXAxisMax|FrequencyYAxisColor|"
     "FrequencyYAxisLineStyle|FrequencyYAxisScaleType|FrequencyYAxisMin|FrequencyYAxisMax|"
     "DampingXAxisColor|DampingXAxisLineStyle|DampingXAxisScaleType|DampingXAxisMin|"
     "DampingXAxisMax|DampingYAxisColor|DampingYAxisLineStyle|DampingYAxisScaleType|"
     "DampingYAxisMin|DampingYAxisMax|125Rule|PropertyBag",
     "String|Float|Float|Float|Float|Color|"
     "listQuery(select distinct Mode from FlutterSummaryLog)|"
     "listQuery(select distinct Symmetry from FlutterSummaryLog)|"
     "listQuery(select Value from SystemValues where Name = 'FlutterSummaryFlightConditions')|"
     "listQuery(select Value from SystemValues where Name = 'BooleanOperations')|Float|"
     "Color|Int|Color|Int|Color|Int|Color|Int|Color|"
     "listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "Color|listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "Color|listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "Color|listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "list(True,False)|String",
     kTypeIndent},
    {"FrequencyPlot",
     "Name|X|Y|Width|Height|BackgroundColor|NeverFreeze|PlotType|AutoScale|"
     "AutoScaleThreshold|PeakHoldActive|PeakHoldColor|XAxisColor|XAxisLineStyle|"
     "XAxisScaleType|XAxisMin|XAxisMax|YAxisColor|YAxisLineStyle|YAxisScaleType|YAxisMin|"
     "YAxisMax|125RuleX|125RuleY|PropertyBag",
     "String|Float|Float|Float|Float|Color|list(True,False)|"
     "listQuery(select Value from SystemValues where Name = 'FrequencyPlotType')|"
     "list(True,False)|Float|list(True,False)|Color|Color|"
     "listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "Color|listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "list(True,False)|list(True,False)|String",
     kTypeIndent},
    {"LoadsSummaryPlot",
     "Name|X|Y|Width|Height|BackgroundColor|QueryLocation|QueryEnvelope|"
     "QueryFlightCondition|QueryFlightConditionOperation|QueryFlightConditionValue|"
     "QueryLoadLimitOperation|QueryLoadLimitValue|QueryManeuver|PickXYSymbolColor|"
     "PickXYSymbolType|PickXYSymbolSize|MaxLLSymbolColor|MaxLLSymbolType|MaxLLSymbolSize|"
     "XAxisColor|XAxisLineStyle|XAxisScaleType|XAxisMin|XAxisMax|YAxisColor|"
     "YAxisLineStyle|YAxisScaleType|YAxisMin|YAxisMax|125Rule|PropertyBag",
     "String|Float|Float|Float|Float|Color|String|String|String|String|String|String|"
     "String|String|Color|"
     "listQuery(select Value from SystemValues where Name = 'SymbolType')|Int|Color|"
     "listQuery(select Value from SystemValues where Name = 'SymbolType')|Int|Color|"
     "listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "Color|listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "list(True,False)|String",
     kTypeIndent},
    {"NyquistPlot",
     "Name|X|Y|Width|Height|BackgroundColor|NeverFreeze|AutoScale|AutoScaleThreshold|"
     "XAxisColor|XAxisLineStyle|XAxisScaleType|XAxisMin|XAxisMax|YAxisColor|"
     "YAxisLineStyle|YAxisScaleType|YAxisMin|YAxisMax|125Rule|PropertyBag",
     "String|Float|Float|Float|Float|Color|list(True,False)|list(True,False)|Float|Color|"
     "listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "Color|listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "list(True,False)|String",
     kTypeIndent},
    {"Slider",
     "Name|X|Y|Width|Height|BackgroundColor|NeverFreeze|AxisColor|AxisScaleType|AxisMin|"
     "AxisMax|125Rule|PropertyBag",
     "String|Float|Float|Float|Float|Color|list(True,False)|Color|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "list(True,False)|String",
     kTypeIndent},
    {"StripChart",
     "Name|X|Y|Width|Height|BackgroundColor|NeverFreeze|ScrollDirection|TimeDisplay|"
     "TimeFormat|TimeIntervalType|TimeInterval|TimePaperColor|NewTimeColor|PastTimeColor|"
     "GridSizeInMillimeters|1mmGridColor|5mmGridColor|100mmGridColor|YAxisMin|YAxisMax|"
     "125Rule|PropertyBag",
     "String|Float|Float|Float|Float|Color|list(True,False)|"
     "listQuery(select Value from SystemValues where Name = 'ScrollDirection')|"
     "listQuery(select Value from SystemValues where Name = 'TimeDisplayPosition')|"
     "listQuery(select Value from SystemValues where Name = 'TimeFormat')|"
     "listQuery(select Value from SystemValues where Name = 'TimeIntervalType')|Float|"
     "Color|Color|Color|"
     "listQuery(select Value from SystemValues where Name = 'GridResolution')|Color|Color|"
     "Color|Float|Float|list(True,False)|String",
     kTypeIndent},
    {"TppDefinitions",
     "Parameter|Tag|SampleRate|DataFormat|NullCorrection|AlgorithmId|PropertyBag",
     "string|int|float|int|int|int|string",
     kTypeIndent},
    {"Users",
     "User|Password|ActiveDesktop|DesktopList|Colors|PropertyBag",
     "String|String|String|String|String|String",
     kTypeIndent},
    {"Lists",
     "ListName|AllowedValues|PropertyBag",
     "string|string|string",
     kTypeIndent},
    {"PeaksLog",
     "Group|SubGroup|User|Parameter|TimeValueList|Comment|PropertyBag",
     "string|string|string|string|list|string|string",
     kTypeIndent},
    {"SystemValues",
     "Name|Value|PropertyBag",
     "String|String|string",
     kTypeIndent},
    {"ToolPositions",
     "Name|X|Y|Width|Height|isVisible|PropertyBag",
     "String|String|string",
     kTypeIndent},
    {"ThresholdLog",
     "Group|SubGroup|User|ThesholdLevel|AnalysisWindow|DataDisplayType|Parameter|Time|"
     "Value|DataDisplayName|Comment|PropertyBag",
     "String|String|String|String|String|String|String|String|Float|String|String|string",
     kTypeIndent},
    {"ViewQueries",
     "TableName|Query|PropertyBag",
     "String|String|string",
     kTypeIndent},
    {"SelectionsLog",
     "Group|SubGroup|User|Time|Value|Parameter|Filter|Display|Comment|PropertyBag",
     "String|String|String|String|String|String|String|String|String|string",
     kTypeIndent},
    {"SystemParameterDefaults",
     "Parameter|ParameterID|UpdateRate|ParamType|ParamCategory|PropertyBag",
     "String|Int|Int|listQuery(select Value from SystemValues where Name = 'ParamType')|"
     "listQuery(select Value from SystemValues where Name = 'ParamCategory')|String",
     kTypeIndent},
    {"ValidationLog",
     "Parameter|Error Type|Expected|Actual|Comment|PropertyBag",
     "String|listQuery(select Value from SystemValues where Name = 'ValidationErrorType')|"
     "String|String|String|String",
     kTypeIndent},
    {"DataEditLog",
     "Type|Parameter|Time|OldValue|NewValue|Comment|PropertyBag",
     "String|String|String|String|String|String|string",
     kTypeIndent},
    {"NullCorrections",
     "Parameter|ExpectedCorrection|CalculatedCorrection|Bias|PointsAveraged|PropertyBag",
     "String|float|float|float|int|string",
     kTypeIndent},
    {"FESParameters",
     "FESOutput|Parameter|Comment|PropertyBag",
     "String|String|String|string",
     kTypeIndent},
    {"ActiveXControlsTab",
     "ProgId|PropertyBag",
     "String|String",
     kTypeIndent},
    {"ActiveXDisplay",
     "Name|X|Y|Width|Height|NeverFreeze|ProgId|PropertyBag",
     "String|Float|Float|Float|Float|list(True,False)|String|String",
     kTypeIndent},
    {"DataViewsDisplay",
     "Name|X|Y|Width|Height|NeverFreeze|PropertyBag",
     "String|Float|Float|Float|Float|list(True,False)|String",
     kTypeIndent},
    {"DataGroups",
     "Group|SubGroup|User|Name|Parameters|PropertyBag",
     "String|String|String|String|String|String",
     kTypeIndent},
    {"OctaveBandDisplay",
     "Name|X|Y|Width|Height|BackgroundColor|NeverFreeze|PlotType|AutoScale|"
     "AutoScaleThreshold|PeakHoldActive|PeakHoldColor|XAxisColor|XAxisLineStyle|"
     "XAxisScaleType|XAxisMin|XAxisMax|YAxisColor|YAxisLineStyle|YAxisScaleType|YAxisMin|"
     "YAxisMax|125RuleX|125RuleY|PropertyBag",
     "String|Int|Int|Int|Int|Color|list(True,False)|"
     "listQuery(select Value from SystemValues where Name = 'OctaveBandPlotType')|"
     "list(True,False)|Float|list(True,False)|Color|Color|"
     "listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "Color|listQuery(select Value from SystemValues where Name = 'LineStyle')|"
     "listQuery(select Value from SystemValues where Name = 'ScaleType')|Float|Float|"
     "list(True,False)|list(True,False)|String",
     kTypeIndent},
    {"DerivativeSummaryLog",
     "Flight|Test|Tail|TestPoint|Derivative|Mach|QBar|Alpha|CurrentValue|PredictedValue|"
     "CramerRaoBound|Active|PropertyBag",
     "String|String|String|String|String|Float|Float|Float|Float|Float|Float|"
     "list(True,False)|String",
     kTypeIndent},
};

// This entry is kept out of kTables so that BuildBase never writes it and the version-four text
// stays without it. BuildTemplate appends it instead. It cuts the copied base text at its last
// '}', writes this block with AppendTableBlock, and closes the root with "}\n" again. Its nine
// column names and nine type words match one to one. It uses kTypeIndent, so its TableType line
// gets the same 40 blanks as the other lines inside the block.
constexpr TemplateTable kActiveXControls = {
    "BrevActiveXControls",
    "Name|X|Y|Z|Width|Height|ProgId|ParentName|PropertyBag",
    "String|Int|Int|Int|Int|Int|String|String|String",
    kTypeIndent};

}  // namespace

// The array converts to a span whose size comes from the array's extent. An entry added to kTables
// is therefore picked up by BuildBase without any count to update. The data has static storage and
// is constexpr, so the span and its string pointers stay valid for the whole run, and callers may
// keep them.
std::span<const TemplateTable> BaseTemplateTables() { return kTables; }

// This returns a reference to the same static constant on every call, so the reference never
// dangles. BuildTemplate reads it only after the base text has been copied and the root's closing
// brace has been cut off.
const TemplateTable& ActiveXControlsTable() { return kActiveXControls; }

}  // namespace configgen
